#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

// The bash completion of dotwright-cli: `scriptTemplate` (the script with
// "@COMMANDS@" and "@OPTION_TABLE@" standing for what the option tables say)
// filled in. Fails when the template lacks one of them.
Result<std::string> completionScript(std::string_view scriptTemplate);
