// The message catalogues, read as files: every library that keeps an English catalogue keeps a
// French and a German one beside it, finished, with the source's placeholders in every form;
// and every text the sources mark for translation (extracted afresh by lupdate) is translated,
// so a new English text nobody translated fails here rather than on a user's screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>

namespace {

// Languages that must stand beside English in each library. Tests that need English too put "en"
// in front of this list. A language added here is demanded of every library at once, and the check
// on plural forms further down expects exactly two of them.
const QStringList translated{QStringLiteral("fr"), QStringLiteral("de")};

struct Message {
    QString context, source, comment;
    bool numerus = false;
    QString type; // the translation's type: empty once finished; "unfinished", "vanished", ...
    QStringList forms;
    QString where() const { return context + QStringLiteral(" / ") + source; }
};

struct Catalogue {
    QString language;
    std::map<QString, Message> messages; // by context, source and comment
};

// U+001F, a control character not expected in interface text, keeps the parts apart: without it,
// context "ab" with source "c" and context "a" with source "bc" would share a key. Catalogues and
// the fresh lupdate extraction both use this key, so one can be looked up in the other.
QString keyOf(const Message& m) { return m.context + u'\x1f' + m.source + u'\x1f' + m.comment; }

// Reads a .ts file in one forward pass, carrying the current context and the message being built
// from tag to tag. Problems are recorded as non-fatal failures: a file that can't be opened gives
// an empty catalogue, and malformed XML gives the messages completed before the error.
Catalogue readCatalogue(const QString& path) {
    Catalogue c;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return c;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    // atEnd() is true at the end of the document and also after an error, so the loop ends either
    // way and hasError() has to tell the two apart afterwards.
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        const auto name = xml.name();
        if (xml.isEndElement() && name == u"message") {
            // Stored at the closing tag, because source, comment and translation are children that
            // arrive after the opening one. If a key occurs twice in a file, the later message
            // replaces the earlier.
            c.messages[keyOf(m)] = m;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (name == u"TS") {
            c.language = xml.attributes().value(QStringLiteral("language")).toString();
        } else if (name == u"name") {
            // The name precedes its context's messages and stays in force until the next name.
            // readElementText() also consumes the closing tag, so the loop goes on behind it.
            context = xml.readElementText();
        } else if (name == u"message") {
            // A whole new Message, so that one without a comment does not inherit the comment or
            // the forms of the message before it.
            m = Message{context, {}, {}, xml.attributes().value(QStringLiteral("numerus")) == u"yes", {}, {}};
        } else if (name == u"source") {
            m.source = xml.readElementText();
        } else if (name == u"comment") {
            m.comment = xml.readElementText();
        } else if (name == u"translation") {
            m.type = xml.attributes().value(QStringLiteral("type")).toString();
            // A plural translation holds numerusform children, and readElementText() raises an
            // error when it meets a child element. Those are left to the branch below, which adds
            // one form for each.
            if (!m.numerus)
                m.forms << xml.readElementText();
        } else if (name == u"numerusform") {
            m.forms << xml.readElementText();
        }
    }
    if (xml.hasError())
        ADD_FAILURE() << path.toStdString() << ": " << xml.errorString().toStdString();
    return c;
}

// %1…%99, %n and %Ln: what the code fills in, so every translation must keep each of them.
QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%(L?n|[1-9][0-9]?)"));
    // A set, so order and repetition don't count: "%1 of %2" and "%2 sur %1" both give {%1, %2}.
    // "%n" and "%Ln" are different members, so swapping one for the other is noticed.
    QSet<QString> found;
    for (const auto& match : marker.globalMatch(text))
        found << match.captured(0);
    return found;
}

QString sourceDir() { return QStringLiteral(VELMARIN_SOURCE_DIR "/src"); }

// Each library's catalogues by language: "velmarin_kit" -> {"en": path, "fr": path, ...}.
std::map<QString, std::map<QString, QString>> catalogueFiles() {
    std::map<QString, std::map<QString, QString>> libraries;
    // The last underscore and two lower-case letters are the language: "velmarin_kit_fr.ts" splits
    // into "velmarin_kit" and "fr". A name with a region, such as "velmarin_kit_pt_BR.ts", does
    // not match and is reported.
    static const QRegularExpression named(QStringLiteral("^(velmarin_[a-z_]+)_([a-z]{2})\\.ts$"));
    for (const QString& lib : QDir(sourceDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(sourceDir() + u'/' + lib + QStringLiteral("/i18n"));
        // A folder without i18n lists no files, so a library that keeps no catalogue does not
        // appear in the result and nothing is asked of it.
        for (const QString& file : folder.entryList({QStringLiteral("*.ts")}, QDir::Files)) {
            const auto match = named.match(file);
            EXPECT_TRUE(match.hasMatch()) << "catalogue not named <library>_<language>.ts: " << file.toStdString();
            if (match.hasMatch())
                libraries[match.captured(1)][match.captured(2)] = folder.filePath(file);
        }
    }
    return libraries;
}

TEST(Catalogues, EveryLibraryHasEnglishFrenchAndGerman) {
    const auto libraries = catalogueFiles();
    // A floor against a vacuous pass: with a wrong source path the map would be empty and the loop
    // below would check nothing.
    ASSERT_GE(libraries.size(), 8u);
    for (const auto& [library, files] : libraries)
        for (const QString& language : QStringList{QStringLiteral("en")} + translated)
            EXPECT_TRUE(files.count(language)) << library.toStdString() << " has no " << language.toStdString()
                                               << " catalogue";
}

TEST(Catalogues, TranslationsAreFinishedAndKeepEveryPlaceholder) {
    int checked = 0;
    for (const auto& [library, files] : catalogueFiles()) {
        for (const auto& [language, path] : files) {
            const Catalogue c = readCatalogue(path);
            // A prefix is enough, so a file named "en" may declare "en_US".
            EXPECT_TRUE(c.language.startsWith(language)) << path.toStdString() << " says " << c.language.toStdString();
            for (const auto& [key, m] : c.messages) {
                const std::string where = path.toStdString() + ": " + m.where().toStdString();
                // lupdate gives these types to entries whose text has left the sources. They are
                // tested before English is skipped, so stale entries fail in the English
                // catalogues too.
                EXPECT_NE(m.type, QStringLiteral("vanished")) << where;
                EXPECT_NE(m.type, QStringLiteral("obsolete")) << where;
                // English reads its sources as they are, except for plural forms.
                if (language == u"en" && !m.numerus)
                    continue;
                EXPECT_TRUE(m.type.isEmpty()) << where << " is " << m.type.toStdString();
                // French, German and English all have a singular and a plural form.
                EXPECT_EQ(m.forms.size(), m.numerus ? 2 : 1) << where;
                for (const QString& form : m.forms) {
                    EXPECT_FALSE(form.trimmed().isEmpty()) << where;
                    // Each plural form is compared by itself, so a singular that spells out "One
                    // file" for "%n file(s)" fails: its set is empty while the source's is {%n}.
                    EXPECT_EQ(placeholders(form), placeholders(m.source))
                        << where << " -> " << form.toStdString();
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 400);
}

// Extracts every marked text of the sources afresh, as update_translations would.
std::map<QString, Message> extractFromSources() {
    QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("all_en.ts"));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(VELMARIN_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-I"), sourceDir(), sourceDir(), QStringLiteral("-ts"), ts});
    // waitForFinished() returns false both when the program could not be started and when it is
    // still running after two minutes. The merged channels put lupdate's own error text into the
    // message.
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0) {
        ADD_FAILURE() << "lupdate failed: " << lupdate.readAll().toStdString();
        return {};
    }
    // The file is parsed before `dir` goes out of scope and deletes it; the messages hold their
    // own strings.
    return readCatalogue(ts).messages;
}

TEST(Catalogues, EveryMarkedTextOfTheSourcesIsTranslated) {
    const auto extracted = extractFromSources();
    ASSERT_GT(extracted.size(), 200u);
    std::map<QString, std::map<QString, Message>> byLanguage;
    // Pools the libraries by language, so a text counts as known whichever library's catalogue
    // holds it. merge() keeps the entry already there when two libraries share a key, so the first
    // library in name order decides.
    for (const auto& [library, files] : catalogueFiles())
        for (const auto& [language, path] : files)
            byLanguage[language].merge(readCatalogue(path).messages);
    for (const auto& [key, m] : extracted) {
        for (const QString& language : QStringList{QStringLiteral("en")} + translated) {
            // operator[] makes an empty map for a language without catalogues, which then reports
            // each text as missing instead of failing the lookup.
            const auto& known = byLanguage[language];
            const auto it = known.find(key);
            EXPECT_TRUE(it != known.end()) << m.where().toStdString() << " is missing from the "
                                           << language.toStdString() << " catalogues (run update_translations)";
            // English only needs the entry to exist, since its plain sources are shown as they
            // stand.
            if (it != known.end() && language != u"en") {
                EXPECT_TRUE(it->second.type.isEmpty()) << m.where().toStdString() << " is not translated into "
                                                       << language.toStdString();
            }
        }
    }
}

} // namespace
