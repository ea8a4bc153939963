// expand_files FILE...: expands SZDD files beside themselves with the client's own expansion,
// as an update does after each download. Exit status 1 when one does not expand.
#include <cstdio>

#include "webupdate/transfer/expand.h"

int main(int argc, char** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        if (spisotek::webupdate::transfer::ExpandCompressedFile(argv[i]) !=
            spisotek::webupdate::transfer::ExpandResult::kExpanded) {
            std::fprintf(stderr, "expand_files: %s did not expand\n", argv[i]);
            failed = 1;
        }
    }
    return failed;
}
