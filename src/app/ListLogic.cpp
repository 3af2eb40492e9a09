/*
 * Picks the save dialog's filter and default extension for a font program or a CMap; the texts are
 * string literals, so the returned pointers outlive data.
 */
#include "ListLogic.h"

#include <cstdint>

namespace pq {

TSaveDialogSettings FontFileSaveSettings(const std::string& data) {
    const auto b0 = static_cast<uint8_t>(data.size() > 0 ? data[0] : 0);
    const auto b1 = static_cast<uint8_t>(data.size() > 1 ? data[1] : 0);
    if (b0 == 0x00 && b1 == 0x01) return {"TTF - True Type Font|*.ttf", ".ttf"};
    if (b0 == 'M' && b1 == 'Z') return {"FON - Windows Font File|*.fon", ".fon"};
    return {"*.*|*.*", ""};
}

TSaveDialogSettings CMapSaveSettings() { return {"TXT - Text File|*.txt", ".txt"}; }

}  // namespace pq
