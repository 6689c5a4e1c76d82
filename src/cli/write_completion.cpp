// write_completion TEMPLATE OUTPUT: writes dotwright-cli's bash completion,
// the template filled in from the option tables, at build time.
#include "cli/cli_completion.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Reads the template file whole in binary, fills it in through completionScript, and writes the
// result over the output file. It exits with 2 when not given exactly two names. It exits with 1
// when the template cannot be opened or read, when completionScript fails (printing its message),
// or when writing or closing the output fails, which also removes that file.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_completion TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream scriptTemplate;
    if (in.is_open())
        scriptTemplate << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        std::fprintf(stderr, "write_completion: cannot read %s\n", argv[1]);
        return 1;
    }
    const Result<std::string> script = completionScript(scriptTemplate.str());
    if (!script) {
        std::fprintf(stderr, "write_completion: %s\n", script.error().message().c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *script;
    out.close();
    if (!out) {
        std::fprintf(stderr, "write_completion: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
