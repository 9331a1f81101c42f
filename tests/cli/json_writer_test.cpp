// The JSON writer of the --json outputs: nesting, commas and escapes.
#include <gtest/gtest.h>

#include "cli/json_writer.h"

namespace kelvo::cli {
namespace {

TEST(JsonWriter, NestingCommasAndEscapes) {
  JsonWriter json;
  json.BeginObject().Key("a").BeginArray().Number(-3).Bool(true).Null().BeginObject().EndObject()
      .EndArray().Key("b\"").String("x\\y\n\t\x01\x7f").Key("c").BeginArray().EndArray().EndObject();
  EXPECT_EQ(json.Text(), R"({"a":[-3,true,null,{}],"b\"":"x\\y\n\t\u0001\u007f","c":[]})");

  // Valid UTF-8 stays; broken sequences, overlong forms and surrogates become U+FFFD.
  EXPECT_EQ(JsonQuoted("caf\xC3\xA9 \xE2\x9C\x94"), "\"caf\xC3\xA9 \xE2\x9C\x94\"");
  EXPECT_EQ(JsonQuoted("a\xC3"), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(JsonQuoted("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(JsonQuoted("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(JsonQuoted("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\"");
}

}  // namespace
}  // namespace kelvo::cli
