// kad.h documents every function it declares.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Declaration {
    std::string name;
    std::string parameters;  // the text between the parentheses
    std::string comment;     // the comment right before it, or empty
};

/// The KAD_C_API declarations of the header, each with the comment before it.
std::vector<Declaration> declarations(const std::string& text) {
    std::vector<Declaration> found;
    // Parameters may themselves be function pointers: one level of nested parentheses.
    const std::regex declaration(R"(KAD_C_API[^;(]*?\b(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)\s*;)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        Declaration d{(*it)[1], (*it)[2], ""};
        // The comment must end on the line before the declaration.
        std::size_t at = static_cast<std::size_t>(it->position());
        std::size_t end = text.rfind("*/", at);
        std::size_t begin = end == std::string::npos ? end : text.rfind("/**", end);
        if (begin != std::string::npos && text.find_first_not_of(" \t\n", end + 2) == at)
            d.comment = text.substr(begin, end + 2 - begin);
        found.push_back(d);
    }
    return found;
}

/// The names of the parameters, from "KaInterface* node, int key", "void" or
/// "void* (*fcn)(void* array)".
std::vector<std::string> parameterNames(const std::string& list) {
    std::vector<std::string> parameters(1);
    int depth = 0;
    for (char c : list) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0)
            parameters.emplace_back();
        else
            parameters.back() += c;
    }
    std::vector<std::string> names;
    const std::regex functionPointer(R"(\(\s*\*\s*(\w+)\s*\))");
    const std::regex lastWord(R"((\w+)\s*$)");
    for (const std::string& parameter : parameters) {
        std::smatch m;
        if (std::regex_search(parameter, m, functionPointer) ||
            (std::regex_search(parameter, m, lastWord) && m[1] != "void"))
            names.push_back(m[1]);
    }
    return names;
}

TEST(KadHeader, EveryFunctionHasItsComment) {
    std::ifstream file(KAD_H_PATH);
    ASSERT_TRUE(file) << "cannot read " << KAD_H_PATH;
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string text = buffer.str();
    const std::vector<Declaration> found = declarations(text);
    // Every declaration begins a line with KAD_C_API; each must have been parsed.
    std::size_t lines = 0;
    for (std::size_t at = text.find("\nKAD_C_API "); at != std::string::npos;
         at = text.find("\nKAD_C_API ", at + 1))
        ++lines;
    ASSERT_EQ(found.size(), lines);
    for (const Declaration& d : found) {
        SCOPED_TRACE(d.name);
        if (d.comment.empty()) {
            ADD_FAILURE() << "no /** comment */ right before the declaration";
            continue;
        }
        // A comment that documents arguments one by one names each of them.
        if (d.comment.find("@param") == std::string::npos) continue;
        for (const std::string& parameter : parameterNames(d.parameters))
            EXPECT_NE(d.comment.find("@param " + parameter + " "), std::string::npos)
                << "parameter " << parameter << " is not documented";
    }
}

}  // namespace
