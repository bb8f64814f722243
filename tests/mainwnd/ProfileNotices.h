// The notices of the profile switch and of a connection that could not give a device its
// profile, as a reader of the current language file writes them: each "%s" in turn takes the
// next value.
#pragma once

#include <string>
#include <vector>

#include "devices/DeviceOptionUI.h"
#include "devices/QuenmarkKeyboardDevice.h"
#include "devices/QuenmarkUSBDevice.h"
#include "pages/DeviceProfileUI.h"
#include "platform/ui/UIlib.h"

namespace mainwndtest {

// The language text of a key, as a message box shows it.
inline std::wstring LanguageText(const wchar_t* key) {
    LPCTSTR t = DuiLib::CResourceManager::GetInstance()->GetText(key);
    return t != nullptr ? t : key;
}

// The language text of key with its first "%s" given first, its second given second.
inline std::wstring Filled(const wchar_t* key, const std::wstring& first,
                           const std::wstring& second) {
    std::wstring sentence = LanguageText(key);
    const std::size_t a = sentence.find(L"%s");
    if (a == std::wstring::npos) {
        return sentence;
    }
    sentence.replace(a, 2, first);
    const std::size_t b = sentence.find(L"%s", a + first.size());
    return b == std::wstring::npos ? sentence : sentence.replace(b, 2, second);
}

// The name the device bar shows for a device.
inline std::wstring NameOf(devices::CQuenmarkUSBDevice* d) {
    return d->GetDeviceOption() != nullptr ? d->GetDeviceOption()->GetToolTip().str() : L"";
}

// Whether the device's parts are keys (a keyboard) rather than buttons.
inline bool PartsAreKeys(devices::CQuenmarkUSBDevice* d) {
    return dynamic_cast<devices::CQuenmarkKeyboardDevice*>(d) != nullptr;
}

// A switch's notice naming the device and the parts (their texts) it did not take; macros too
// large for the device have a sentence of their own (the next connection does not mend them),
// which says the device keeps its keys, or a mouse its buttons.
inline std::wstring NotTakenNoticeOf(devices::CQuenmarkUSBDevice* d,
                                     const std::vector<std::wstring>& parts,
                                     bool macrosTooLarge = false) {
    std::wstring list;
    for (const std::wstring& part : parts) {
        list += (list.empty() ? L"" : LanguageText(L"profile_part_join")) + part;
    }
    const wchar_t* key = !macrosTooLarge   ? L"profile_apply_failed_text"
                         : PartsAreKeys(d) ? L"profile_apply_too_large_text"
                                           : L"profile_apply_too_large_buttons_text";
    return Filled(key, NameOf(d), list);
}

// A switch's notice naming the device and the parts (language keys) it did not take.
inline std::wstring NotTakenNotice(devices::CQuenmarkUSBDevice* d,
                                   const std::vector<const wchar_t*>& parts) {
    std::vector<std::wstring> texts;
    for (const wchar_t* part : parts) {
        texts.push_back(LanguageText(part));
    }
    return NotTakenNoticeOf(d, texts);
}

// The part a switch names for macros too large for the device's memory by that many actions.
inline std::wstring MacrosTooLargePart(int actions) {
    std::wstring text = LanguageText(L"profile_part_macros_too_large");
    const std::size_t at = text.find(L"%d");
    return at == std::wstring::npos ? text : text.replace(at, 2, std::to_wstring(actions));
}

// A connection's notice that the device could not be given its selected profile.
inline std::wstring NotOnDeviceNotice(devices::CQuenmarkUSBDevice* d) {
    return Filled(L"profile_not_on_device_text",
                  d->GetProfilePage()->GetSelectedProfileName().str(), NameOf(d));
}

// A connection's notice that the selected profile's macros are too large for the device by that
// many actions: it keeps its keys (a mouse its buttons) until they are shortened.
inline std::wstring NotOnDeviceTooLargeNotice(devices::CQuenmarkUSBDevice* d, int actions) {
    std::wstring text = Filled(PartsAreKeys(d) ? L"profile_not_on_device_too_large_text"
                                               : L"profile_not_on_device_too_large_buttons_text",
                               d->GetProfilePage()->GetSelectedProfileName().str(), NameOf(d));
    const std::size_t at = text.find(L"%d");
    return at == std::wstring::npos ? text : text.replace(at, 2, std::to_wstring(actions));
}

}  // namespace mainwndtest
