/*
 * Flattens a text into document units: line breaks become LF, held units become placeholders
 * listed with their positions.
 */
#include "MemoDocument.h"

namespace velmora::memo {

TDocumentForm ToDocumentForm(std::u16string_view Value) {
    TDocumentForm Form;
    // No step writes more units than it reads, so the input's size suffices.
    Form.Content = QString(static_cast<qsizetype>(Value.size()), Qt::Uninitialized);
    auto *Out = reinterpret_cast<char16_t *>(Form.Content.data());
    qsizetype Length = 0;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        const char16_t C = Value[I];
        if (C == u'\r' || C == u'\n') {
            if (C == u'\r' && I + 1 < Value.size() && Value[I + 1] == u'\n')
                ++I;
            Out[Length++] = u'\n';
        } else if (IsHeldUnit(C)) {
            Form.Held.emplace_back(static_cast<int>(Length), C);
            Out[Length++] = TMemo::Placeholder;
        } else {
            Out[Length++] = C;
        }
    }
    Form.Content.truncate(Length);
    return Form;
}

} // namespace velmora::memo
