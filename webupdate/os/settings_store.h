// The registry memory of the update engine (last control-file address, last
// update date and time) behind a small interface, so the engine never calls
// the settings library itself and tests can hold the values in memory.
//
// A key is a scope (this user or the whole machine), a key path in Windows
// form ("Software\\Firma\\Program", "\" or "/") and a section inside it.
// Names and values are Windows-1250 bytes as the engine holds them.
#pragma once

#include <optional>
#include <string>

namespace spisotek::webupdate::os {

enum class SettingsScope { kUser, kSystem };

struct SettingsKey {
    SettingsScope scope = SettingsScope::kUser;
    std::string key;
    std::string section;
};

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // The value, or nothing when the name is not set. Reading opens the key,
    // which creates it (empty) when missing, as every access of a registry
    // key does.
    virtual std::optional<std::string> Read(const SettingsKey& key, const std::string& name) = 0;
    // Sets the value and writes it through before returning.
    virtual void Write(const SettingsKey& key, const std::string& name,
                       const std::string& value) = 0;
    // The file the key is kept in, when it is a file (so that an update can
    // never be made to write it); empty otherwise.
    virtual std::string FileName(const SettingsKey&) const { return {}; }
};

// QSettings in native format: the user scope for kUser, the system scope for
// kSystem; the key names the settings file, the section its group.
class QtSettingsStore final : public SettingsStore {
  public:
    // One shared instance, never destroyed before its users.
    static QtSettingsStore& Instance();

    std::optional<std::string> Read(const SettingsKey& key, const std::string& name) override;
    void Write(const SettingsKey& key, const std::string& name, const std::string& value) override;
    std::string FileName(const SettingsKey& key) const override;
};

}  // namespace spisotek::webupdate::os
