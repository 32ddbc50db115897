/*
 * Builds a root command with two children and runs argument lists through the real parser, keeping
 * what came out for the test to check. Flags write into a shared options record, while the deploy
 * command's run function notes its arguments in the tree itself. Nothing is reset between runs by
 * the tree, so a test that needs the defaults takes a new one.
 */
#pragma once
// A small command tree with every kind of flag, recording what its run function saw.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace brontavel {

struct SampleOptions {
    std::string name, message;
    bool preview = true, all = false;
    Duration since = std::chrono::hours(1);
};

struct SampleTree {
    Command root{"tool", "A tool"};
    // Shared ownership lets the flags hold the record along with a pointer to the member each one
    // sets.
    std::shared_ptr<SampleOptions> o = std::make_shared<SampleOptions>();
    std::vector<std::string> args;
    bool ran = false;
    std::string printed;

    SampleTree() {
        Command deploy{"deploy [project]", "Deploy", ArgRule::atMost(2)};
        deploy.flag(o, &SampleOptions::name, "new", 0, "name");
        deploy.flag(o, &SampleOptions::message, "message", 'm', "message");
        deploy.flag(o, &SampleOptions::preview, "preview", 0, "preview");
        deploy.flag(o, &SampleOptions::all, "all", 'a', "all");
        deploy.flag(o, &SampleOptions::since, "since", 's', "since");
        deploy.run = [this](Invocation& r) -> Outcome {
            ran = true;
            args = r.args;
            return {};
        };
        Command logs{"logs", "Logs", ArgRule::none()};
        logs.run = [](Invocation&) -> Outcome { return {}; };
        // The commands are moved from here, so their flags and run functions have to be set before
        // this line.
        root.children = {std::move(deploy), std::move(logs)};
    }
    SampleTree(const SampleTree&) = delete;  // the run function points back here
    SampleTree& operator=(const SampleTree&) = delete;

    Outcome run(std::vector<std::string> argv) {
        Context ctx;
        std::istringstream in;
        std::ostringstream out, err;
        Io io{in, out, err};
        // The null is the transport: these commands send no requests.
        auto s = execute(root, {ctx, io, std::move(argv), nullptr});
        printed = out.str();
        EXPECT_EQ(err.str(), "");  // the parser never prints errors itself
        return s;
    }
};

}  // namespace brontavel
