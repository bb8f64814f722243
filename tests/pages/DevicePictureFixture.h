// A small device picture for the picture tests and screenshots: a panel of five key buttons
// (key_1 touches key_0's right edge, key_2 is disabled) and one plain button, all floating at
// known places relative to the panel at the window's top left corner.
#pragma once

#include <string>

namespace pagetest {

inline std::string DevicePictureXml() {
    const std::string key =
        " lightimage=\"common/key_light.png\" keysetimage=\"common/key_set.png\""
        " keyunsetimage=\"common/key_set.png\" gmnametextcolor=\"#FFFFFF\" bkcolor=\"#FF2A2F38\""
        " textcolor=\"#FFE8EAED\" disabledtextcolor=\"#FF6A707C\" font=\"9\" align=\"center\""
        " resourcetext=\"true\"";
    return "<SelectPanel name=\"device_key_light\" width=\"400\" height=\"160\" "
           "bkcolor=\"#FF202329\">"
           "<DeviceKeyButton name=\"key_0\" userdata=\"light_0\" float=\"true\" "
           "pos=\"20,20,68,68\" "
           "text=\"keyboard_key_Esc\"" +
           key +
           "/>"
           "<DeviceKeyButton name=\"key_1\" userdata=\"light_1\" float=\"true\" "
           "pos=\"68,20,116,68\" "
           "text=\"keyboard_key_LCtrl\"" +
           key +
           "/>"
           "<DeviceKeyButton name=\"key_2\" userdata=\"light_2\" float=\"true\" "
           "pos=\"140,20,188,68\" enabled=\"false\" text=\"keyboard_key_FN\"" +
           key +
           "/>"
           "<DeviceKeyButton name=\"key_3\" userdata=\"light_3\" float=\"true\" "
           "pos=\"20,90,68,138\" "
           "text=\"keyboard_key_Space\"" +
           key +
           "/>"
           "<DeviceKeyButton name=\"key_4\" userdata=\"light_4\" float=\"true\" "
           "pos=\"140,90,236,138\" text=\"keyboard_key_Num Enter\"" +
           key +
           "/>"
           "<Button name=\"plain_button\" float=\"true\" pos=\"300,20,380,68\" text=\"Logo\" "
           "bkcolor=\"#FF343A46\" textcolor=\"#FFE8EAED\"/>"
           "</SelectPanel>";
}

}  // namespace pagetest
