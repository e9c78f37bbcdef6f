/*
 * Runs a table of raw typed lines through parseAnswerLine and compares the optional text that
 * comes back. An absent value means the line is refused, and it is kept apart from an empty text,
 * which is an accepted answer with nothing in it. The table goes from blank lines to bare words,
 * stray commas, quoted text and quotes left open. A second test repeats the bare and the
 * open-quote forms at the editor's length limit.
 */
#include "console/field_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/answer_line.hpp"

namespace carryon {
namespace {

// An optional without a value equals only another without one, so a row expecting "" cannot pass
// on a refusal, nor the reverse.
const std::optional<Text> refused = std::nullopt;

TEST(ParseAnswerLine, FieldRules) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<Text> answer;
    } cases[] = {
        // Nothing to take: the empty answer.
        {"empty line", "", ""},
        {"blanks only", "     ", ""},
        {"two double quotes only", "\"\"", ""},
        {"two double quotes between blanks", "  \"\"  ", ""},

        // Unquoted: blanks around are dropped, blanks inside kept.
        {"one letter", "a", "a"},
        {"blanks around", "   pear   ", "pear"},
        {"blanks inside", "  a  b  c  ", "a  b  c"},
        {"tabs and line feeds skipped at the start", "\t\n \tpear", "pear"},
        {"tab at the end is not a blank that is dropped", "pear\t", "pear\t"},
        {"tab inside kept", "a\tb", "a\tb"},
        {"control and high codes are ordinary", "\x01\x80\xff", "\x01\x80\xff"},
        {"a quote that is not the first non-blank is ordinary", "a\"b\"", "a\"b\""},
        {"a quote after blanks inside", " ab \"c", "ab \"c"},
        {"single quotes do not protect a comma", "'a,'", refused},

        // Commas outside double quotes refuse the line.
        {"comma in the middle", "a,b", refused},
        {"comma alone", ",", refused},
        {"comma at the very end", "pear,", refused},
        {"comma at the start", ",pear", refused},
        {"comma after blanks", "   ,", refused},
        {"comma followed by blanks", "pear,   ", refused},

        // Quoted: kept whole, commas and blanks included.
        {"quoted", "\"pear\"", "pear"},
        {"quoted with blanks kept", "\"  a pear  \"", "  a pear  "},
        {"quoted with commas", "\"a, b,c\"", "a, b,c"},
        {"quoted after blanks and tabs", " \t\"x\"", "x"},
        {"blanks after the closing quote", "\"pear\"    ", "pear"},
        {"tabs and line feeds after the closing quote", "\"pear\"\t\n ", "pear"},
        {"a letter after the closing quote", "\"pear\"s", refused},
        {"a quote after the closing quote", R"("a""b")", refused},
        {"a comma after the closing quote", "\"pear\",", refused},
        {"a letter after blanks after the closing quote", "\"pear\"  x", refused},

        // An opening quote without a closing one takes the rest of the line.
        {"unterminated", "\"pear", "pear"},
        {"unterminated keeps trailing blanks", "\"pear  ", "pear  "},
        {"unterminated keeps commas", "\"a,b, ", "a,b, "},
        {"a lone quote", "\"", ""},
        {"a lone quote after blanks", "   \"", ""},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseAnswerLine(c.line), c.answer);
    }
}

TEST(ParseAnswerLine, LineOfTheLongestLengthIsTakenWhole) {
    const std::string line(EditLine::maxLength, 'x');
    EXPECT_EQ(parseAnswerLine(line), line);
    // The opening quote uses one of the maxLength positions, so maxLength - 1 commas fill the
    // rest. With no closing quote they all belong to the answer; without the opening one the first
    // comma would refuse the line.
    EXPECT_EQ(parseAnswerLine("\"" + std::string(EditLine::maxLength - 1, ',')),
        std::string(EditLine::maxLength - 1, ','));
}

}  // namespace
}  // namespace carryon
