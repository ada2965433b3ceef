// The catalogue of messages: one text per error number, with the file, the
// folder, the item and the reason put in their places.
#include <gtest/gtest.h>

#include <string>

#include "runtime/run_time_error.h"

namespace decayfit {
namespace {

// Checks the complete text that a RunTimeError gives for a code and its details, and how an error
// without a file name gains one later. Each row of the table goes through the one parameterised
// test, which builds an error from the row's code and details and compares its text with the row's
// literal. A separate test starts from a code and a bare reason and adds the file afterwards. The
// cases share no state, so they may run in any order.
struct MessageCase {
    const char* name;
    ErrorCode code;
    ErrorDetails details;
    // Written out whole, prefix and number included, so a change of wording in the catalogue needs
    // the same change here.
    std::string text;  // what the error box shows
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MessageCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

class Catalogue : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Catalogue, FillsInTheDetails)
{
    const MessageCase& c = GetParam();
    const RunTimeError error(c.code, c.details);
    EXPECT_EQ(error.text(), c.text);
    // Ties the three accessors together: for number 13, what() must be the same message without
    // "Ошибка 13: ". Names must therefore be escaped alike in both.
    EXPECT_EQ(error.text(), "Ошибка " + std::to_string(error.number()) + ": " + error.what());
}

// The details that are set choose the wording. Overflow with a file gives the file, then
// "переполнение", then the reason; DivisionByZero without one starts at the general phrase;
// InputPastEnd without one shows the reason alone. In a name, byte 0x1B becomes the four
// characters \x1B, while a backslash already there is not doubled. The last argument turns each
// row's name into a test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Messages, Catalogue,
    ::testing::Values(
        MessageCase{"item_that_is_no_number", ErrorCode::TypeMismatch,
                    ErrorDetails().inFile("input_ba.txt").atItem(4, "«1O»").because("не число"),
                    "Ошибка 13: в файле «input_ba.txt» элемент 4 («1O») — не число"},
        MessageCase{"fault_of_the_fit_in_a_file", ErrorCode::Overflow,
                    ErrorDetails().inFile("input_p.txt").because("при вычислении суммы времён"),
                    "Ошибка 6: в файле «input_p.txt»: переполнение: при вычислении суммы времён"},
        MessageCase{"fault_without_a_file", ErrorCode::DivisionByZero,
                    ErrorDetails().because("при вычислении наклона прямой"),
                    "Ошибка 11: деление на ноль: при вычислении наклона прямой"},
        MessageCase{"missing_file", ErrorCode::FileNotFound,
                    ErrorDetails().inFile("input_ba.txt").inFolder("/home/student/lab"),
                    "Ошибка 53: файл «input_ba.txt» не найден в папке «/home/student/lab»"},
        MessageCase{"missing_file_with_a_hint", ErrorCode::FileNotFound,
                    ErrorDetails()
                        .inFile("lab\\a.txt")
                        .inFolder("/home/student")
                        .because("пути здесь пишутся через «/»"),
                    "Ошибка 53: файл «lab\\a.txt» не найден в папке «/home/student»; пути здесь "
                    "пишутся через «/»"},
        MessageCase{"report_held_by_another_copy", ErrorCode::PermissionDenied,
                    ErrorDetails()
                        .inFile("res.txt")
                        .inFolder("/home/student/lab")
                        .because("файл отчёта занят другой запущенной копией программы"),
                    "Ошибка 70: доступ к файлу «res.txt» в папке «/home/student/lab» запрещён: "
                    "файл отчёта занят другой запущенной копией программы"},
        MessageCase{"write_failed", ErrorCode::DiskFull,
                    ErrorDetails().inFile("res.txt").because("на диске нет места"),
                    "Ошибка 61: запись в файл «res.txt» не удалась: на диске нет места"},
        MessageCase{"past_the_end", ErrorCode::InputPastEnd,
                    ErrorDetails().inFile("input_p.txt").because("файл пуст"),
                    "Ошибка 62: чтение за концом файла «input_p.txt»: файл пуст"},
        MessageCase{"file_error_that_names_no_file", ErrorCode::InputPastEnd,
                    ErrorDetails().because("чтение за концом файла"),
                    "Ошибка 62: чтение за концом файла"},
        // A name that could drive a terminal or is no UTF-8 shows escaped,
        // where it names the file and the folder and where it is the place.
        MessageCase{"names_shown_escaped", ErrorCode::FileNotFound,
                    ErrorDetails().inFile("a\x1B[2J\n.txt").inFolder("/home/lat\xE9"),
                    "Ошибка 53: файл «a\\x1B[2J\\x0A.txt» не найден в папке «/home/lat\\xE9»"},
        MessageCase{"place_shown_escaped", ErrorCode::TypeMismatch,
                    ErrorDetails().inFile("\xFF\r.txt").atItem(2, "«x»").because("не число"),
                    "Ошибка 13: в файле «\\xFF\\x0D.txt» элемент 2 («x») — не число"},
        MessageCase{"cyrillic_name_as_it_is", ErrorCode::DiskFull,
                    ErrorDetails().inFile("отчёт.txt").because("на диске нет места"),
                    "Ошибка 61: запись в файл «отчёт.txt» не удалась: на диске нет места"},
        // What goes in is put in as it is, braces and all.
        MessageCase{
            "names_with_braces", ErrorCode::PermissionDenied,
            ErrorDetails().inFile("{folder}.txt").inFolder("/tmp/{reason}").because("{file}"),
            "Ошибка 70: доступ к файлу «{folder}.txt» в папке «/tmp/{reason}» запрещён: "
            "{file}"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(RunTimeError, InFileNamesTheFileUnlessOneIsNamed)
{
    const RunTimeError fit(ErrorCode::InvalidOperation, "при вычислении наклона прямой");
    // The error is const, so inFile cannot change it in place and the result has to be taken from
    // what it returns.
    const RunTimeError named = fit.inFile("input_ba.txt");
    EXPECT_EQ(named.code(), ErrorCode::InvalidOperation);
    EXPECT_EQ(named.text(),
              "Ошибка 16: в файле «input_ba.txt»: недопустимая операция: при вычислении наклона "
              "прямой");
    // The first file named wins, so a caller further out that adds its own file cannot hide where
    // the fault arose.
    EXPECT_EQ(named.inFile("input_p.txt").text(), named.text());
}

}  // namespace
}  // namespace decayfit
