/*
 * Keeps engine settings in QSettings files, one per scope and key path, with the section as a
 * group. Open builds a fresh QSettings on each call, so Read and Write each open, use and drop
 * one. Write syncs before it returns.
 */
#include "webupdate/os/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "platform/file_names.h"

namespace spisotek::webupdate::os {

namespace {

// Leading slashes are stripped, so "/Software/Firma" and "Software/Firma" name the same settings
// file.
QString KeyPath(const SettingsKey& key) {
    QString path = QString::fromLocal8Bit(platform::ToSlashes(key.key).c_str());
    while (path.startsWith('/')) {
        path.remove(0, 1);
    }
    return path;
}

QSettings::Scope ScopeOf(const SettingsKey& key) {
    return key.scope == SettingsScope::kSystem ? QSettings::SystemScope : QSettings::UserScope;
}

// The settings file that stands for the registry key; created (as an empty
// file) when missing.
std::unique_ptr<QSettings> Open(const SettingsKey& key) {
    auto settings =
        std::make_unique<QSettings>(QSettings::NativeFormat, ScopeOf(key), KeyPath(key));
    const QString file = settings->fileName();
    // Creating the empty file, folders included, means even a read leaves the key behind.
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(QFileInfo(file).path());
        QFile created(file);
        created.open(QIODevice::WriteOnly);
    }
    settings->beginGroup(QString::fromLocal8Bit(key.section.c_str()));
    return settings;
}

}  // namespace

QtSettingsStore& QtSettingsStore::Instance() {
    static QtSettingsStore instance;
    return instance;
}

std::optional<std::string> QtSettingsStore::Read(const SettingsKey& key, const std::string& name) {
    const QVariant value = Open(key)->value(QString::fromLocal8Bit(name.c_str()));
    // An invalid value means the name is not set; any stored value is read back as text.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toLocal8Bit().toStdString();
}

void QtSettingsStore::Write(const SettingsKey& key, const std::string& name,
                            const std::string& value) {
    auto settings = Open(key);
    settings->setValue(QString::fromLocal8Bit(name.c_str()), QString::fromLocal8Bit(value.c_str()));
    settings->sync();
}

// Builds its own QSettings instead of calling Open, so asking for the file name never creates the
// file.
std::string QtSettingsStore::FileName(const SettingsKey& key) const {
    return QSettings(QSettings::NativeFormat, ScopeOf(key), KeyPath(key))
        .fileName()
        .toLocal8Bit()
        .toStdString();
}

}  // namespace spisotek::webupdate::os
