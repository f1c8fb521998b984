/*
 * Each call makes a new store, owned by the caller.
 */
#include "platform/linux/ini_settings.h"
#include "support/ini_file_storage.h"

std::unique_ptr<platform::SettingsStorage> iniFileStorage() {
    return std::make_unique<platform::IniSettingsStorage>();
}
