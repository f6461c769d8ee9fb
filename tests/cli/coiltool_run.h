// Running coiltool as the program from a test: scratch files and the command's exit
// status, standard output and standard error. Every file is named after the running
// test (suite and name), because ctest runs tests side by side in separate processes.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace coiltool_run {

inline const std::string DIR = TEST_OUTPUT_DIR;
inline const std::string EXAMPLES = std::string(TEST_SOURCE_DIR) + "/examples";

// DIR/<suite>.<test>_<name>: a scratch path of the running test.
inline std::string test_path(const std::string& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return DIR + "/" + info->test_suite_name() + "." + info->name() + "_" + name;
}

inline std::string write_file(const std::string& name, const std::string& text) {
    std::string path = test_path(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolRun {
    int status;  // the exit status, -1 when the command did not exit
    std::string out, err;
};

// Runs a bash command line in which COILTOOL stands for the program.
inline ToolRun run(const std::string& line) {
    std::string out = test_path("run.out"), err = test_path("run.err"), script = test_path("run.sh");
    std::string text = line;
    for (size_t at; (at = text.find("COILTOOL")) != std::string::npos;)
        text.replace(at, 8, std::string("'") + COILTOOL_PATH + "'");
    std::ofstream(script) << text << "\n";
    int raw = std::system(("bash '" + script + "' >'" + out + "' 2>'" + err + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

// Runs coiltool with the arguments, each passed as one word.
inline ToolRun coiltool(const std::vector<std::string>& args) {
    std::string line = "COILTOOL";
    for (const std::string& a : args) {
        std::string quoted = "'";
        for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += " " + quoted + "'";
    }
    return run(line);
}

}  // namespace coiltool_run
