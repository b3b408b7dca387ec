// A test fixture with the whole program: the session and every window, shown offscreen.
#pragma once

#include "app/main_window.h"
#include "app/program_windows.h"
#include "session/session.h"
#include "session/document.h"
#include "session/sheet_state.h"
#include "session/editor_block.h"
#include "session/map_state.h"
#include "session/display_settings.h"
#include "session/histories.h"
#include "core/palette.h"
#include "core/bit_stream.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace ktm::test {

// Lays `file` out in `s` as a document: the file's bytes, `scratch` zero bytes, checksum stored.
void layOutDocument(TBitStream &s, const QByteArray &file, int64_t scratch);

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file into the test folder and opens it as from the open dialog.
    void open(const QString &name, const QByteArray &bytes);
    // The document buffer's bytes.
    QByteArray document() const;
    // Makes `w` the active window (fails the test when it does not become active).
    void activate(QWidget *w);
    // Activates `w` and sends the key to its focused control (or to `w`), as the window system would:
    // event filters and shortcuts see it on the way.
    void typeInto(QWidget *w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    QTemporaryDir dir;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TProgramWindows> windows;
};

} // namespace ktm::test
