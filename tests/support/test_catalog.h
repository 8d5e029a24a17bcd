// A message catalog made in memory for one test: the given texts translate
// as listed while the object lives, without a catalog file or a system locale.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace vez::test {

class ScopedTestCatalog {
public:
    // Pairs of original text and translation.
    explicit ScopedTestCatalog(std::initializer_list<std::pair<std::string, std::string>> texts);
    ~ScopedTestCatalog();
    ScopedTestCatalog(const ScopedTestCatalog&) = delete;
    ScopedTestCatalog& operator=(const ScopedTestCatalog&) = delete;
};

// The program's own catalog of a language (locale/<code>.po, compiled beside
// the program at build time) in force while the object lives, as the program
// loads it at start-up: windows built meanwhile show that language. Loaded()
// says whether the catalog was found.
class ScopedProgramLanguage {
public:
    explicit ScopedProgramLanguage(const char* code);
    ~ScopedProgramLanguage();
    bool Loaded() const { return m_loaded; }
    ScopedProgramLanguage(const ScopedProgramLanguage&) = delete;
    ScopedProgramLanguage& operator=(const ScopedProgramLanguage&) = delete;

private:
    bool m_loaded = false;
};

}  // namespace vez::test
