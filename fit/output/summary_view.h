// The summary of a batch as the views give it after the files: a text for
// people, and the JSON document's member "summary".
#pragma once

#include <vector>

#include "fit/analysis/batch_summary.h"
#include "fit/output/result_schema.h"
#include "fit/output/result_views.h"

namespace decayfit {

void writeSummaryText(const BatchSummary& summary, const TextSink& out);

ResultJson summaryDocument(const BatchSummary& summary);

// Every member of the summary's document, each object's members once.
std::vector<FieldDescription> summaryFields();

}  // namespace decayfit
