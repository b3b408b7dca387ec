// Walking the lines of a text without copying it: LF ends a line, a CR before it is dropped, and a
// last line without LF counts (an empty text, or one that ends with LF, has no further line).
#pragma once

#include <QStringView>

namespace ktm {

template <typename F>
void forEachLine(QStringView text, F &&f)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last) end = text.size();
        qsizetype len = end - start;
        if (len > 0 && text[start + len - 1] == u'\r') --len;
        f(text.mid(start, len));
        if (last) break;
        start = end + 1;
    }
}

} // namespace ktm
