// Settings kept in memory, so a test sees what the engine remembers and the user's own
// settings stay untouched.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "webupdate/os/settings_store.h"

namespace spisotek::webupdate::testing {

class MemorySettingsStore final : public os::SettingsStore {
  public:
    std::optional<std::string> Read(const os::SettingsKey& key, const std::string& name) override {
        const auto it = values.find(key.key + "|" + key.section + "|" + name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void Write(const os::SettingsKey& key, const std::string& name,
               const std::string& value) override {
        values[key.key + "|" + key.section + "|" + name] = value;
    }
    std::map<std::string, std::string> values;
};

}  // namespace spisotek::webupdate::testing
