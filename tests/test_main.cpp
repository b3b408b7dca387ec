// Test entry: one QApplication on the offscreen platform, then every gtest case.
#include "app/application.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        // A desktop-sized screen (the platform's default is 800 x 600): the default window layout puts
        // the tool windows side by side, and pointer moves reach only windows on the screen.
        // Written whole and renamed into place: test processes running side by side read it meanwhile.
        const QString config = QDir::tempPath() + QStringLiteral("/ktm-test-offscreen.json");
        QSaveFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1200,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            if (file.commit()) qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
        }
    }
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString dir = QDir::tempPath() + QStringLiteral("/ktm-xdg-runtime");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
    // Tests never touch the user's settings file.
    qputenv("KTM_SETTINGS", (QDir::tempPath() + QStringLiteral("/ktm-test-settings-unused.ini")).toLocal8Bit());
    ktm::KtmApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
