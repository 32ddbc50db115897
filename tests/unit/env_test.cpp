/*
 * Runs the env ls command against prepared answers and compares its output, its error and the
 * requests it sent. Each case first answers the project lookup and then the list of variables, and
 * expectRun checks the whole case. The cases cover the table and the JSON form, each with values
 * hidden and revealed, an empty list and a list that can't be read.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/env.hpp"
#include "support/command_run.hpp"

namespace brontavel {

TEST(EnvLs, RequestsAndOutput) {
    const std::string shop = R"({"slug":"shop"})";
    // SECRET is 61 characters long, one more than the table shows, so --reveal prints 59 of them
    // and an ellipsis. Flags missing from an entry, such as preview for SECRET, count as false.
    const std::string vars = R"([{"key":"API_URL","value":"https://api.example.com","production":true,"preview":true},)"
                             R"({"key":"SECRET","value":")" +
                             std::string(61, 's') +
                             R"(","production":true},)"
                             R"({"key":"DEBUG","value":"1","preview":true}])";
    // The options are captured by copy because the returned function runs after this call has
    // ended.
    auto ls = [](EnvLsOptions o) -> RunFunction { return [o](Invocation& r) { return runEnvLs(r, o); }; };
    // The project is looked up before its variables, and both requests carry the token. The same
    // two are expected even when the list is empty or broken.
    const std::vector<std::string> bothRequests = {
        "GET https://api.test/v1/projects/shop  Authorization: Bearer tok",
        "GET https://api.test/v1/projects/shop/env  Authorization: Bearer tok"};
    // Columns are as wide as their longest cell plus three spaces, counted in characters and not
    // bytes: eight bullets make VALUE 11 wide, and a value cut to 60 makes it 63. The project may
    // come as an argument or in the options. An answer of null reads as an empty list. In the
    // broken list the first entry is good, but nothing of it may be printed once the second fails.
    const CommandCase cases[] = {
        {.name = "values hidden",
         .run = ls({}),
         .args = {"shop"},
         .token = "tok",
         .answers = {{200, shop}, {200, vars}},
         .out = "NAME      VALUE      USED BY\n"
                "API_URL   ••••••••   Production, Preview\n"
                "SECRET    ••••••••   Production\n"
                "DEBUG     ••••••••   Preview\n",
         .requests = bothRequests},
        {.name = "--reveal shows values cut to 60 characters",
         .run = ls({.project = "shop", .reveal = true}),
         .token = "tok",
         .answers = {{200, shop}, {200, vars}},
         .out = "NAME      VALUE" + std::string(58, ' ') + "USED BY\n" + "API_URL   https://api.example.com" +
                std::string(40, ' ') + "Production, Preview\n" + "SECRET    " + std::string(59, 's') +
                "…   Production\n" + "DEBUG     1" + std::string(62, ' ') + "Preview\n",
         .requests = bothRequests},
        {.name = "no variables",
         .run = ls({}),
         .args = {"shop"},
         .token = "tok",
         .answers = {{200, shop}, {200, "null"}},
         .out = "No variables. Add one: brontavel env add NAME\n",
         .requests = bothRequests},
        {.name = "a broken list prints no half table",
         .run = ls({}),
         .args = {"shop"},
         .token = "tok",
         .answers = {{200, shop}, {200, R"([{"key":"A"},{"key":7}])"}},
         .error = "GET /v1/projects/shop/env: unexpected answer: \"key\" should be text, not a number",
         .requests = bothRequests},
        {.name = "--json hides values as null",
         .run = ls({.project = "shop", .json = true}),
         .token = "tok",
         .answers = {{200, shop}, {200, R"([{"key":"DEBUG","value":"1","preview":true}])"}},
         .out = "[\n  {\n    \"key\": \"DEBUG\",\n    \"preview\": true,\n    \"production\": false,\n"
                "    \"value\": null\n  }\n]\n",
         .requests = bothRequests},
        {.name = "--json --reveal gives whole values, line breaks and all",
         .run = ls({.project = "shop", .reveal = true, .json = true}),
         .token = "tok",
         .answers = {{200, shop}, {200, R"([{"key":"K","value":"a\nb)" + std::string(70, 'c') + R"("}])"}},
         .out = "[\n  {\n    \"key\": \"K\",\n    \"preview\": false,\n    \"production\": false,\n"
                "    \"value\": \"a\\nb" +
                std::string(70, 'c') + "\"\n  }\n]\n",
         .requests = bothRequests},
        {.name = "--json with no variables is an empty array",
         .run = ls({.project = "shop", .json = true}),
         .token = "tok",
         .answers = {{200, shop}, {200, "null"}},
         .out = "[]\n",
         .requests = bothRequests},
    };
    for (const auto& c : cases) expectRun(c);
}

}  // namespace brontavel
