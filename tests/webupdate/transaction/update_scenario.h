// The multi-file update the transaction tests run: replaced tables (one of
// them expanded from SZDD on its way in), a cabinet's members into an
// existing subfolder, a new nested folder and a new file, over an old
// publication with an unchanged file beside them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tree.h"
#include "webupdate/os/file_system.h"
#include "webupdate/transaction/transaction.h"
#include "webupdate/transfer/szdd_reader.h"
#include "webupdate/transfer/szdd_writer.h"

namespace spisotek::webupdate::testing {

struct NewFile {
    std::string target;
    std::string bytes;
    bool szdd = false;  // arrives compressed and is expanded into the transaction
};

inline Tree OldPublication() {
    return {
        {"baza.dat", "file 420 KOWALSKI\tJAN\tKRAKOW\r\n"},
        {"baza_firm.dat", "file 416 STARA FIRMA\tWARSZAWA\r\n"},
        {"miejscowosci.dat", "file 420 KRAKOW\r\nWARSZAWA\r\n"},
        {"kabina", "folder"},
        {"kabina/tlo.jpg", "file 420 stare tlo"},
    };
}

inline std::vector<NewFile> NewFiles() {
    return {
        {"baza.dat", "NOWAK\tANNA\tKRAKOW\r\nKOWALSKI\tJAN\tKRAKOW\r\n"},
        {"baza_firm.dat", std::string(3000, 'F') + "NOWA FIRMA\tGDANSK\r\n", true},
        {"kabina/tlo.jpg", "nowe tlo"},
        {"kabina/tlo2.jpg", "nowe tlo 2"},
        {"nowy/gleboki/firmy.dat", "FIRMA\r\n"},
        {"firmy_2.dat", "DRUGA\r\n"},
    };
}

inline Tree NewPublication() {
    Tree tree = OldPublication();
    for (const NewFile& file : NewFiles()) {
        auto it = tree.find(file.target);
        const std::string mode = it != tree.end() ? it->second.substr(5, 3) : "420";
        tree[file.target] = "file " + mode + " " + file.bytes;
    }
    tree["nowy"] = "folder";
    tree["nowy/gleboki"] = "folder";
    return tree;
}

inline std::uint64_t AnnouncedBytes() {
    std::uint64_t total = 0;
    for (const NewFile& file : NewFiles()) {
        total += file.bytes.size();
    }
    return total;
}

// Runs the update through the transaction; `afterPlace` runs after each
// file is put in place (another program at work). True when it committed.
inline bool RunUpdate(os::FileSystem& fs, const std::string& data,
                      const std::function<void(const std::string&)>& afterPlace = {}) {
    auto transaction = transaction::Transaction::Begin(fs, data);
    if (!transaction || !transaction->Reserve(AnnouncedBytes())) {
        return false;
    }
    for (const NewFile& file : NewFiles()) {
        transaction::StagedFile* staged = transaction->Stage(file.target);
        if (staged == nullptr) {
            return false;
        }
        if (file.szdd) {
            const std::string compressed = webupdate::CompressSzdd(file.bytes, 't');
            const auto result =
                transfer::DecodeSzdd(compressed, [&](const char* data, std::size_t size) {
                    return staged->Write(std::string_view(data, size));
                });
            if (result != transfer::SzddDecodeResult::kDecoded) {
                return false;
            }
        } else if (!staged->Write(file.bytes)) {
            return false;
        }
        if (!transaction->Place(*staged)) {
            return false;
        }
        if (afterPlace) {
            afterPlace(file.target);
        }
    }
    return transaction->Commit();
}

}  // namespace spisotek::webupdate::testing
