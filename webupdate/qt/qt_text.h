// The update engine's texts are Windows-1250 bytes; widgets take Unicode.
// Conversion happens here, at the window boundary, and nowhere else.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/cp1250.h"

namespace spisotek::webupdate::qt {

inline QString FromCp1250(std::string_view text) {
    const std::u16string wide = platform::Cp1250ToUtf16(text);
    return QString(reinterpret_cast<const QChar*>(wide.data()),
                   static_cast<qsizetype>(wide.size()));
}

inline std::string ToCp1250(const QString& text) {
    return platform::Utf16ToCp1250(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

// A message whose lines the engine broke with carriage returns (CR LF or CR
// alone), as the widgets break them.
inline QString MessageLines(std::string_view text) {
    QString lines = FromCp1250(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

}  // namespace spisotek::webupdate::qt
