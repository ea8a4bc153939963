#pragma once

#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "transfer_test_support.h"
#include "webupdate/transfer/mspack_io.h"

namespace spisotek::webupdate::transfer::test {

// libmspack's SZDD expansion of `packed`, as the reference the program's own expansion and
// the writer are held against: the bytes when the data decodes to exactly the length the
// header declares, nothing otherwise.
inline std::optional<std::string> LibmspackExpand(const std::string& packed,
                                                  const ScratchDir& scratch) {
    const std::string in = scratch / "reference.in";
    const std::string out = scratch / "reference.out";
    WriteFile(in, packed);
    ::unlink(out.c_str());
    msszdd_decompressor* szdd = mspack_create_szdd_decompressor(QuietMspackSystem());
    std::optional<std::string> result;
    if (msszddd_header* header = szdd->open(szdd, in.c_str())) {
        const off_t length = header->length;
        const int error = szdd->extract(szdd, header, out.c_str());
        szdd->close(szdd, header);
        struct stat info {};
        if (error == MSPACK_ERR_OK && ::stat(out.c_str(), &info) == 0 && info.st_size == length) {
            result = ReadFile(out);
        }
    }
    mspack_destroy_szdd_decompressor(szdd);
    return result;
}

}  // namespace spisotek::webupdate::transfer::test
