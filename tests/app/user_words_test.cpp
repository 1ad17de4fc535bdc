// Every text a user can read speaks of this desktop: no catalogue of any library names another
// platform's machine, account, cloud or settings tool. (Log lines are no user text and are not in
// the catalogues.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

TEST(UserWords, NoCatalogueNamesAnotherPlatformsThings) {
    static const QRegularExpression foreign(
        QStringLiteral(R"(\b(macs?|macbook|macos|icloud|cloudkit|apple\s*id|system\s+settings)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QDir src(QStringLiteral(VELMARIN_SOURCE_DIR "/src"));
    int catalogues = 0, texts = 0;
    for (const QString& library : src.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir i18n(src.filePath(library + QStringLiteral("/i18n")));
        for (const QString& name : i18n.entryList({QStringLiteral("*_en.ts")}, QDir::Files)) {
            QFile file(i18n.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            ++catalogues;
            QXmlStreamReader xml(&file);
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"source") {
                    const QString text = xml.readElementText();
                    ++texts;
                    EXPECT_FALSE(foreign.match(text).hasMatch()) << name.toStdString() << ": " << text.toStdString();
                }
            }
            EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
        }
    }
    EXPECT_GE(catalogues, 8);
    EXPECT_GT(texts, 150);
}

} // namespace
