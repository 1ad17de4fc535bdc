// The catalogues as the app loads them from its resources: every library answers in each
// language, and each language's plural rule picks the form (French says "0 mot", German
// "0 Wörter").
#include "platform/translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace vm {
namespace {

// Installed translations are shared by the whole process. TearDown also runs after a failed
// assertion or a skip, so no language leaks into the next test.
class Translations : public ::testing::Test {
protected:
    // The rest of the binary reads US English.
    void TearDown() override { installTranslations(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(Translations, EveryLanguageLoadsEveryLibrary) {
    const int english = installTranslations(QLocale(QLocale::English, QLocale::UnitedStates));
    // A lower bound leaves room for more catalogues. The exact number for English is then the
    // measure for the other languages, so one that loads fewer fails.
    EXPECT_GE(english, 9);
    EXPECT_EQ(installTranslations(QLocale(QLocale::French, QLocale::France)), english);
    EXPECT_EQ(QCoreApplication::translate("Velmarin", "Whispers"), QStringLiteral("Murmures"));
    // A Swiss locale must still get the German texts, though the region is not Germany.
    EXPECT_EQ(installTranslations(QLocale(QLocale::German, QLocale::Switzerland)), english);
    EXPECT_EQ(QCoreApplication::translate("Velmarin", "Whispers"), QStringLiteral("Geflüster"));
}

TEST_F(Translations, PluralFormsFollowEachLanguage) {
    // 1 and 2 show the two forms of each language; 0 is where the rules differ, since French takes
    // the singular there and English and German the plural.
    const struct {
        QLocale::Language language;
        int n;
        const char* expected;
    } cases[] = {
        {QLocale::English, 0, "Up to 0 words"},  {QLocale::English, 1, "Up to 1 word"},
        {QLocale::English, 2, "Up to 2 words"},  {QLocale::French, 0, "Jusqu’à 0 mot"},
        {QLocale::French, 1, "Jusqu’à 1 mot"},   {QLocale::French, 2, "Jusqu’à 2 mots"},
        {QLocale::German, 0, "Bis zu 0 Wörter"}, {QLocale::German, 1, "Bis zu 1 Wort"},
        {QLocale::German, 2, "Bis zu 2 Wörter"},
    };
    for (const auto& c : cases) {
        installTranslations(QLocale(c.language));
        // The count both picks the form and replaces %n. Context and source text must match the
        // catalogue exactly: without an entry, translate() returns the source with the number
        // filled in, such as "Up to 1 word(s)", so the English rows need a catalogue too.
        EXPECT_EQ(QCoreApplication::translate("vm::WhispersPage", "Up to %n word(s)", nullptr, c.n),
                  QString::fromUtf8(c.expected))
            << QLocale::languageToString(c.language).toStdString() << " " << c.n;
    }
}

// Qt's own widgets speak the chosen language too: every text field's menu and the file dialog
// the photo chooser falls back to where the desktop has none.
TEST_F(Translations, QtsOwnTextsFollowTheLanguage) {
    const struct {
        QLocale::Language language;
        const char* code;
        QStringList menu;  // the line edit's standard menu, in order
        const char* lookIn;
        const char* fileName;
        const char* open;
        const char* cancel;
    } cases[] = {
        {QLocale::French, "fr", {"&Annuler", "Cop&ier", "Co&ller", "Tout sélectionner"}, "Voir dans", "&Nom de fichier",
         "&Ouvrir", "Annuler"},
        {QLocale::German, "de", {"&Rückgängig", "&Kopieren", "Einf&ügen", "Alles auswählen"}, "Suchen in",
         "Datei&name", "&Öffnen", "Abbrechen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const QString catalogue = QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                  QStringLiteral("/qtbase_%1.qm").arg(QString::fromLatin1(c.code));
        // The skip leaves the whole test, not just this round: with no French catalogue, German
        // isn't tried either.
        if (!QFile::exists(catalogue))
            GTEST_SKIP() << "Qt's catalogue " << catalogue.toStdString()
                         << " is not installed (Debian package qt6-translations-l10n)";
        // Installed before the widgets are built, so that they take their texts from this
        // language.
        installTranslations(QLocale(c.language));

        QLineEdit field(QStringLiteral("ana"));
        field.selectAll();
        // The caller owns the menu Qt creates here, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList texts;
        // Separators carry no text to compare. An action's text may hold its shortcut after a tab:
        // "Cop&ier\tCtrl+C" is kept as "Cop&ier".
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text().section(u'\t', 0, 0); // without the shortcut
        int from = 0;
        for (const QString& expected : c.menu) {
            // Each search starts after the last match, so the expected texts must come in order
            // but others may stand between them. A match at 0 moves `from` to 1. A missing text
            // gives -1, which leaves `from` as it was, and the remaining texts are still checked.
            const auto at = texts.indexOf(expected, from);
            EXPECT_GE(at, 0) << expected.toStdString() << " in " << texts.join(" | ").toStdString();
            from = std::max(from, static_cast<int>(at) + 1);
        }

        QFileDialog dialog;
        // A native dialog would not offer the Qt child widgets looked up below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Open mode gives the button box its Open button, which is dereferenced below.
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // The lookups go by Qt's internal object names and give null if one is absent; the fatal
        // assertion stops before the pointers are used.
        ASSERT_TRUE(lookIn && fileName && buttons);
        // Only the start is compared, so punctuation after the label's words doesn't matter.
        EXPECT_TRUE(lookIn->text().startsWith(QString::fromUtf8(c.lookIn))) << lookIn->text().toStdString();
        EXPECT_TRUE(fileName->text().startsWith(QString::fromUtf8(c.fileName))) << fileName->text().toStdString();
        EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    }
}

} // namespace
} // namespace vm
