#pragma once
// Windows passes a child one command line, which the child splits back into arguments.
#include <string>
#include <vector>

namespace brontavel {

// argv as one command line that CommandLineToArgvW and the C runtime split back into exactly argv:
// an argument with a blank or a quote (or an empty one) is quoted, backslashes doubled before a quote.
std::wstring joinArguments(const std::vector<std::string>& argv);

}  // namespace brontavel
