// The list adapter: a run's UTF-8 lines reach the QListWidget in their order,
// at flush or when the adapter goes, after what the list held before.
#include <QListWidget>
#include <QtTest>
#include <string>

#include "tests/ui/recording_end.h"
#include "ui/list_widget_sink.h"

using decayfit::ListWidgetSink;

// Each test builds its own QListWidget with a ListWidgetSink over it, appends text and compares
// the widget's items with the expected strings. No state passes between tests, so each can run
// alone. The list is declared before the adapter, and outside any inner scope that ends the
// adapter, because it must outlive the adapter to be examined afterwards. The metatype declaration
// lets a data table carry std::string, so raw bytes reach append() unconverted.
Q_DECLARE_METATYPE(std::string)

class ListBoxAdapterTest : public QObject {
    Q_OBJECT

private slots:
    void decodesUtf8_data();
    void decodesUtf8();
    void linesWaitForFlush();
    void appendsAfterExistingLines();
    void flushTwiceAddsNothingTwice();
    void destructionInsertsWhatIsCollected();
    void destructionDuringUnwindingKeepsTheLines();
};

void ListBoxAdapterTest::decodesUtf8_data()
{
    QTest::addColumn<std::string>("utf8");
    QTest::addColumn<QString>("shown");

    QTest::newRow("Latin") << std::string("y=I0*EXP(-0.693*x/t) ")
                           << QStringLiteral("y=I0*EXP(-0.693*x/t) ");
    // Expected text is built from code points, independent of any decoder: bytes D0 92 give 0x10 *
    // 64 + 0x12 = 0x0412.
    QTest::newRow("Cyrillic") << std::string("\xD0\x92\xD1\x8B\xD1\x87\xD0\xB8")
                              << QString(QChar(0x0412)) + QChar(0x044B) + QChar(0x0447)
            + QChar(0x0438);
    QTest::newRow("table header") << std::string("      N            X             Y\xD1\x8D")
                                  << QStringLiteral("      N            X             Y")
            + QChar(0x044D);
    // Must still produce one item, since the expected list holds one empty string, not none.
    QTest::newRow("empty line") << std::string() << QString();
    QTest::newRow("blanks only") << std::string("   ") << QStringLiteral("   ");
}

void ListBoxAdapterTest::decodesUtf8()
{
    QFETCH(std::string, utf8);
    QFETCH(QString, shown);
    QListWidget list;
    ListWidgetSink adapter(list);
    adapter.append(utf8);
    adapter.flush();
    QCOMPARE(lines(list), QStringList{shown});
}

void ListBoxAdapterTest::linesWaitForFlush()
{
    QListWidget list;
    ListWidgetSink adapter(list);
    adapter.append("first");
    adapter.append("");
    adapter.append("third");
    // Shows that append() alone leaves the widget untouched.
    QCOMPARE(list.count(), 0);
    adapter.flush();
    QCOMPARE(lines(list), (QStringList{"first", "", "third"}));
}

void ListBoxAdapterTest::appendsAfterExistingLines()
{
    QListWidget list;
    list.addItem(QStringLiteral("earlier run"));
    ListWidgetSink adapter(list);
    adapter.append("a");
    adapter.flush();
    adapter.append("b");
    adapter.append("c");
    adapter.flush();
    QCOMPARE(lines(list), (QStringList{"earlier run", "a", "b", "c"}));
}

void ListBoxAdapterTest::flushTwiceAddsNothingTwice()
{
    QListWidget list;
    {
        ListWidgetSink adapter(list);
        adapter.append("only");
        adapter.flush();
        adapter.flush();
    }
    // Compared after the scope, so the destructor is also checked for inserting the flushed line
    // again.
    QCOMPARE(lines(list), QStringList{"only"});
}

void ListBoxAdapterTest::destructionInsertsWhatIsCollected()
{
    QListWidget list;
    {
        // With no flush() here, the closing brace is the only thing that can deliver the lines.
        ListWidgetSink adapter(list);
        adapter.append("heading");
        adapter.append("row");
    }
    QCOMPARE(lines(list), (QStringList{"heading", "row"}));
}

void ListBoxAdapterTest::destructionDuringUnwindingKeepsTheLines()
{
    QListWidget list;
    QStringList shownAtCatch;
    try {
        ListWidgetSink adapter(list);
        adapter.append("heading");
        adapter.append("row 1");
        throw std::runtime_error("fault at row 2");
    } catch (const std::runtime_error&) {
        // Unwinding has already destroyed the adapter when the handler starts, so its destructor's
        // work is visible here.
        shownAtCatch = lines(list);
    }
    QCOMPARE(shownAtCatch, (QStringList{"heading", "row 1"}));
}

// Supplies a main() that creates the QApplication, which must exist before any widget.
QTEST_MAIN(ListBoxAdapterTest)
#include "list_widget_sink_test.moc"
