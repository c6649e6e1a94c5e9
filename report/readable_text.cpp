#include "report/readable_text.h"

#include <QString>
#include <QStringDecoder>

namespace otbor {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsControl(QChar c) { return c.category() == QChar::Other_Control; }

}  // namespace

std::string ReadableText(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    QString readable;
    readable.reserve(decoded.size());
    for (const QChar c : decoded) {
        if (c == u'\n') {
            readable += c;
        } else if (c == u'\t') {
            readable += u' ';
        } else if (c == kReplacement) {
            if (!readable.endsWith(kReplacement)) readable += c;
        } else if (!IsControl(c)) {
            readable += c;
        }
    }
    return readable.toStdString();
}

}  // namespace otbor
