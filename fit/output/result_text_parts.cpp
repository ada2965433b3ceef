/*
 * Renders the whole text view into one string and cuts it by position into the details and the
 * quote, while the warnings are taken from the analysis itself.
 */
#include "fit/output/result_text_parts.h"

#include <string_view>

#include "fit/output/quote_text.h"
#include "fit/output/result_views.h"

namespace decayfit {

ResultTextParts resultTextParts(const FileAnalysis& file)
{
    std::string text;
    writeResultText(file, [&text](std::string_view piece) { text += piece; });
    // The heading and the window's lines come first, as the list shows them.
    std::size_t detailsStart = text.find('\n') + 1;
    // Where an error line took the table's place nothing is skipped, and it stays in the details.
    if (text.compare(detailsStart, file.list.text().size(), file.list.text()) == 0)
        detailsStart += file.list.text().size();
    static constexpr std::string_view quoteStart = "для отчёта: ";
    std::size_t quoteAt = text.rfind("\n" + std::string(quoteStart));
    // Steps over the newline that the search included; without a match the details run to the end
    // and the quote stays empty.
    quoteAt = quoteAt == std::string::npos || quoteAt < detailsStart ? text.size() : quoteAt + 1;

    ResultTextParts parts;
    parts.details = text.substr(detailsStart, quoteAt - detailsStart);
    if (quoteAt < text.size()) {
        const std::size_t lineEnd = text.find('\n', quoteAt);
        parts.quote =
            text.substr(quoteAt + quoteStart.size(),
                        lineEnd == std::string::npos ? std::string::npos
                                                     : lineEnd - quoteAt - quoteStart.size());
    }
    parts.warnings = quoteWarningTexts(file);
    for (const FileWarning& warning : file.warnings)
        parts.warnings.push_back(warning.text);
    return parts;
}

}  // namespace decayfit
