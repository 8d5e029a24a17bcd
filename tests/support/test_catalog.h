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

}  // namespace vez::test
