// The model collection of an index: both files byte for byte, reopening,
// lazy loading, defaults, the file operations, damaged files and failed
// writes.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "duv_documentmodels.h"
#include "duv_exception.h"
#include "duv_htmlmodel.h"
#include "duv_xmlmodel.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

using duvtest::readBytes;
using duvtest::writeBytes;

// The directory is compared byte for byte, including the line ends of carriage return and line
// feed: 40 bytes up to the end of the first line and 19 for the closing tag make the 59 checked
// below.
const std::string kEmptyDirectory = "<?xml version=\"1.0\"?> <ModelDirectory>\r\n</ModelDirectory>\r\n";
// The data file keeps a definition exactly as it was given, so its length decides where the next
// one starts: 67 bytes for this one, 63 for the HTML one.
const std::string kXml = "<XMLModel><XMLFieldDefinition name=\"t\" locator=\"title\"/></XMLModel>";
const std::string kHtml = "<HTMLModel><HTMLFieldDefinition name=\"h\" tag=\"h1\"/></HTMLModel>";

// Turns the outcome of a call into a reason, with success if nothing was thrown. Exceptions other
// than the library's pass through and fail the test.
DuvEnReasonCode reasonOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const DuvClException& e) {
        return e.getReasonCode();
    }
    return DuvEnReasonCode_Success;
}

// Each test gets an empty directory of its own and an index identity that points into it. The
// collections are made in the tests, so that one can be closed and another opened on the same
// files.
class DocumentModels : public ::testing::Test {
protected:
    // Uses the directory's path, so the directory has to stay declared before the identity:
    // members are built in the order of their declaration.
    DocumentModels() : identity("IX1", dir.path().c_str(), dir.path().c_str()) {}
    std::string data() const { return readBytes(dir.file("IX1.mox")); }
    std::string directory() const { return readBytes(dir.file("IX1.mdx")); }

    duvtest::TempDir dir;
    DuvClIndexIdentity identity;
    DuvClErrorData errors;
};

TEST_F(DocumentModels, CreateWritesAnEmptyDataFileAndA59ByteDirectory) {
    DuvClDocumentModels models(&identity, &errors);
    models.open();  // no directory yet: nothing read, no error
    models.create();
    EXPECT_EQ("", data());
    EXPECT_EQ(kEmptyDirectory, directory());
    EXPECT_EQ(59u, directory().size());
}

TEST_F(DocumentModels, AddedModelsReachBothFilesAndReopenLazily) {
    {
        // The block ends this collection before the files are read and reopened, so what follows
        // rests on the files and not on anything it still held.
        DuvClDocumentModels models(&identity, &errors);
        models.create();
        // A model is identified by name and format together. The third call may reuse the name
        // books because its format differs; the repeated XML one is refused.
        models.addModel("books", kXml.data(), kXml.size());
        models.addModel("web", kHtml.data(), kHtml.size());
        models.addModel("books", kHtml.data(), kHtml.size());  // same name, other format
        models.setDefaultModel("web", DuvEnDocumentFormat_Html);
        EXPECT_EQ(DuvEnReasonCode_Docmodel_model_already_exists,
                  reasonOf([&] { models.addModel("books", kXml.data(), kXml.size()); }));
        // A null name asks for the default of the given format. A format without a default answers
        // with null instead of raising an error.
        EXPECT_EQ(models.getModel("web", DuvEnDocumentFormat_Html),
                  models.getModel(nullptr, DuvEnDocumentFormat_Html));
        EXPECT_EQ(nullptr, models.getModel(nullptr, DuvEnDocumentFormat_Xml));
        // A lookup after addModel reads through a fresh reading stream.
        EXPECT_TRUE(models.getModel("books", DuvEnDocumentFormat_Xml)->isLoaded());
    }
    // The definitions follow one another in the order they were added, with nothing between them,
    // and the refused duplicate has left no bytes.
    EXPECT_EQ(kXml + kHtml + kHtml, data());
    // The second model starts at 67 and the third at 67 + 63 = 130.
    const std::string offset2 = std::to_string(kXml.size()),
                      offset3 = std::to_string(kXml.size() + kHtml.size());
    EXPECT_EQ(
        "<?xml version=\"1.0\"?> <ModelDirectory>\r\n"
        "<ModelEntry name=\"books\" type=\"XML\" offset=\"0\"/>\r\n"
        "<ModelEntry name=\"web\" type=\"HTML\" offset=\"" +
            offset2 +
            "\" isdefault=\"1\"/>\r\n"
            "<ModelEntry name=\"books\" type=\"HTML\" offset=\"" +
            offset3 + "\"/>\r\n</ModelDirectory>\r\n",
        directory());

    DuvClDocumentModels reopened(&identity, &errors);
    reopened.open();
    ASSERT_EQ(3, reopened.getNumModels());
    // Opening lists the entries but parses just the default; the others wait until they are first
    // asked for.
    EXPECT_FALSE(reopened.getEntry(0).pModel->isLoaded());
    EXPECT_TRUE(reopened.getEntry(1).pModel->isLoaded());  // the default, loaded at open
    EXPECT_FALSE(reopened.getEntry(2).pModel->isLoaded());
    // The lookup loads the entry it returns and no other, so the XML model of the same name is
    // still unloaded afterwards. The cast relies on the HTML format being represented by the HTML
    // model class.
    auto* books = static_cast<DuvClHtmlModel*>(reopened.getModel("books", DuvEnDocumentFormat_Html));
    EXPECT_TRUE(books->isLoaded());
    EXPECT_EQ(1, books->getNumFieldDefs());
    EXPECT_FALSE(reopened.getEntry(0).pModel->isLoaded());
    // Names are compared with regard to case.
    EXPECT_EQ(DuvEnReasonCode_Docmodel_model_unknown,
              reasonOf([&] { reopened.getModel("Books", DuvEnDocumentFormat_Html); }));

    // Removing a default rewrites the directory at once, so the mark is gone from the file without
    // closing the collection.
    reopened.resetDefaultModel(DuvEnDocumentFormat_Html);
    EXPECT_EQ(nullptr, reopened.getModel(nullptr, DuvEnDocumentFormat_Html));
    EXPECT_EQ(std::string::npos, directory().find("isdefault"));
    // Text is not a format a model can have, so it is refused as an argument rather than treated
    // as a format without a default.
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument,
              reasonOf([&] { reopened.resetDefaultModel(DuvEnDocumentFormat_Text); }));
    // A repeated open lists nothing twice.
    reopened.open();
    EXPECT_EQ(3, reopened.getNumModels());
}

// The search looks for the start of a root name, not for well-formed XML: HTM is enough for the
// HTML kind, and a tag inside a comment counts. Case matters, a processing instruction is skipped,
// and a name cut after two letters is not enough. A tag that begins at byte 1024 is no longer
// found.
TEST_F(DocumentModels, DetectionOfTheKind) {
    struct Case {
        std::string text;
        DuvEnReasonCode reason;
        DuvEnDocumentFormat format;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!-- c --><XMLModel/>", DuvEnReasonCode_Success, DuvEnDocumentFormat_Xml},
        {"<HTMxyz/>", DuvEnReasonCode_Success, DuvEnDocumentFormat_Html},
        {"<GPPModel/>", DuvEnReasonCode_Success, DuvEnDocumentFormat_Structured},
        {"<INSOModel/>", DuvEnReasonCode_Success, DuvEnDocumentFormat_Inso},
        {"<!-- <XMLModel/> -->", DuvEnReasonCode_Success, DuvEnDocumentFormat_Xml},
        {"no tag", DuvEnReasonCode_Docmodel_syntax_error, DuvEnDocumentFormat_Text},
        {"<?pi?>", DuvEnReasonCode_Docmodel_syntax_error, DuvEnDocumentFormat_Text},
        {"<xmlModel/>", DuvEnReasonCode_Docmodel_syntax_error, DuvEnDocumentFormat_Text},
        {"<XM", DuvEnReasonCode_Docmodel_syntax_error, DuvEnDocumentFormat_Text},
        {std::string(1024, ' ') + "<XMLModel/>", DuvEnReasonCode_Docmodel_syntax_error,
         DuvEnDocumentFormat_Text},
    };
    for (const Case& c : cases) {
        // Starts with a format that no kind yields, so the check below shows that a refused text
        // leaves the caller's variable untouched.
        DuvEnDocumentFormat format = DuvEnDocumentFormat_Text;
        EXPECT_EQ(c.reason, reasonOf([&] {
                      DuvClDocumentModels::detectModelKind(c.text.data(), c.text.size(), format);
                  }))
            << c.text;
        EXPECT_EQ(c.format, format) << c.text;
    }
}

TEST_F(DocumentModels, RefusedDefinitionsLeaveBothFilesAlone) {
    DuvClDocumentModels models(&identity, &errors);
    models.create();
    // The field has no locator and stands at the start of the second row, which gives the position
    // (2,0) in the context.
    const std::string bad = "<XMLModel>\n<XMLFieldDefinition name=\"t\"/></XMLModel>";
    try {
        models.addModel("bad", bad.data(), bad.size());
        ADD_FAILURE() << "accepted";
    } catch (const DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Docmodel_missing_parameter, e.getReasonCode());
        // The cause comes first, followed by the model's name and the position; the collection
        // hands all of it on in one exception.
        EXPECT_STREQ("Missing parameter: locator\nDocument model: bad\nSyntax error at (row, column): (2,0)",
                     e.getContext());
    }
    const std::string other = "<OtherModel/>";
    EXPECT_EQ(DuvEnReasonCode_Docmodel_syntax_error,
              reasonOf([&] { models.addModel("g", other.data(), other.size()); }));
    // A control character, a two-byte sequence without its second byte, and a surrogate encoded in
    // UTF-8. The definition is valid, so the name alone causes the refusal.
    for (const char* name : {"ctl\x01", "bad\xC3", "\xED\xA0\x80"})
        EXPECT_EQ(DuvEnReasonCode_Docmodel_invalid_name,
                  reasonOf([&] { models.addModel(name, kXml.data(), kXml.size()); }))
            << name;
    // The checks come before any change: the list is empty and both files are as the creation left
    // them.
    EXPECT_EQ(0, models.getNumModels());
    EXPECT_EQ("", data());
    EXPECT_EQ(kEmptyDirectory, directory());
}

// The name is written into an attribute in quotes, so the markup characters in it have to be
// escaped, or the directory could not be read again. The accented letter is stored as its UTF-8
// bytes.
TEST_F(DocumentModels, NamesWithMarkupCharactersRoundTrip) {
    const char* name = "a\"b&c<d>e \xC3\xA9";
    {
        DuvClDocumentModels models(&identity, &errors);
        models.create();
        models.addModel(name, kXml.data(), kXml.size());
    }
    EXPECT_NE(std::string::npos, directory().find("name=\"a&quot;b&amp;c&lt;d&gt;e \xC3\xA9\""));
    DuvClDocumentModels reopened(&identity, &errors);
    reopened.open();
    ASSERT_EQ(1, reopened.getNumModels());
    // The parser turns the escapes back, so the name in memory equals the one given, and lookups
    // use that plain form.
    EXPECT_STREQ(name, reopened.getEntry(0).pModel->getName());
    EXPECT_TRUE(reopened.getModel(name, DuvEnDocumentFormat_Xml)->isLoaded());
}

// Text that is not well-formed keeps the XML parser's reason; well-formed text of the wrong shape
// is reported as a corrupted directory. The good entry placed before some of the bad ones shows
// that entries already listed are dropped again.
TEST_F(DocumentModels, DamagedDirectoriesFailTheOpenAndKeepNothing) {
    const std::string head = "<?xml version=\"1.0\"?> <ModelDirectory>\r\n";
    const std::string tail = "</ModelDirectory>\r\n";
    const std::string good = "<ModelEntry name=\"a\" type=\"XML\" offset=\"0\"/>\r\n";
    struct Case {
        const char* what;
        std::string directory;
        DuvEnReasonCode reason;
    } cases[] = {
        {"empty file", "", DuvEnReasonCode_Xmlparser_no_elements},
        {"cut", head + "<ModelEntry name=\"a\" ty", DuvEnReasonCode_Xmlparser_unclosed_token},
        {"other root", "<Models/>", DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"other element", head + good + "<Entry/>" + tail, DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"no attributes", head + good + "<ModelEntry/>" + tail, DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"no name", head + "<ModelEntry type=\"XML\" offset=\"0\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"no type", head + "<ModelEntry name=\"a\" offset=\"0\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"no offset", head + "<ModelEntry name=\"a\" type=\"XML\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"lower-case kind", head + "<ModelEntry name=\"a\" type=\"xml\" offset=\"0\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"unknown kind", head + "<ModelEntry name=\"a\" type=\"OTHER\" offset=\"0\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"negative offset", head + "<ModelEntry name=\"a\" type=\"XML\" offset=\"-1\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"isdefault 0", head + "<ModelEntry name=\"a\" type=\"XML\" offset=\"0\" isdefault=\"0\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"unknown attribute", head + "<ModelEntry name=\"a\" type=\"XML\" offset=\"0\" x=\"1\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"offset beyond the data", head + "<ModelEntry name=\"a\" type=\"XML\" offset=\"99999\"/>" + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
        {"offsets descending", head + "<ModelEntry name=\"a\" type=\"XML\" offset=\"10\"/>" + good + tail,
         DuvEnReasonCode_Docmodel_mdx_file_corrupted},
    };
    for (const Case& c : cases) {
        // Both files are written anew for each case, because the checks at the end compare them
        // with exactly these contents to show that a failed open changes neither.
        writeBytes(dir.file("IX1.mox"), kXml);
        writeBytes(dir.file("IX1.mdx"), c.directory);
        DuvClDocumentModels models(&identity, &errors);
        EXPECT_EQ(c.reason, reasonOf([&] { models.open(); })) << c.what;
        EXPECT_EQ(0, models.getNumModels()) << c.what;
        EXPECT_EQ(c.directory, directory()) << c.what;
        EXPECT_EQ(kXml, data()) << c.what;
    }
}

// What the reader accepts beyond the form it writes: no XML declaration, single quotes, attributes
// in any order and a kind that merely starts with X.
TEST_F(DocumentModels, LenientDirectoryForms) {
    writeBytes(dir.file("IX1.mox"), kXml + kHtml);
    writeBytes(dir.file("IX1.mdx"),
               "<ModelDirectory>\n<ModelEntry   offset='abc' type='Xyz' name='a'/>\n"
               "<ModelEntry name=\"h\" type=\"HTML\" offset=\" +" +
                   std::to_string(kXml.size()) + "x\" isdefault=\"1yes\"/>\n</ModelDirectory>\n");
    DuvClDocumentModels models(&identity, &errors);
    models.open();
    ASSERT_EQ(2, models.getNumModels());
    // An offset without digits reads as 0. The other one has a blank, a plus sign and a trailing
    // letter and still reads as 67.
    EXPECT_EQ(0u, models.getEntry(0).uiOffset);
    EXPECT_EQ(DuvEnDocumentFormat_Xml, models.getEntry(0).pModel->getDocumentFormat());
    // The value 1yes counts as a default mark, while the value 0 in the test above makes the
    // directory corrupted.
    EXPECT_EQ(models.getEntry(1).pModel, models.getModel(nullptr, DuvEnDocumentFormat_Html));
    EXPECT_TRUE(models.getModel("a", DuvEnDocumentFormat_Xml)->isLoaded());
}

TEST_F(DocumentModels, MissingOrCutDataFiles) {
    {
        DuvClDocumentModels models(&identity, &errors);
        models.create();
        models.addModel("a", kXml.data(), kXml.size());
        models.addModel("b", kXml.data(), kXml.size());
    }
    const std::string directoryBefore = directory();
    // The second entry's offset of 67 now lies beyond the 10 bytes of the file, which the open
    // notices without parsing any model.
    writeBytes(dir.file("IX1.mox"), kXml.substr(0, 10));
    {
        DuvClDocumentModels models(&identity, &errors);
        EXPECT_EQ(DuvEnReasonCode_Docmodel_mdx_file_corrupted, reasonOf([&] { models.open(); }));
    }
    // Now offset 67 lies inside the 77 bytes, so the open succeeds. The second definition is cut
    // to its opening root tag, which shows when the model is first loaded.
    writeBytes(dir.file("IX1.mox"), kXml + kXml.substr(0, 10));
    {
        DuvClDocumentModels models(&identity, &errors);
        models.open();
        EXPECT_EQ(DuvEnReasonCode_Xmlparser_no_elements,
                  reasonOf([&] { models.getModel("b", DuvEnDocumentFormat_Xml); }));
        EXPECT_FALSE(models.getEntry(1).pModel->isLoaded());
    }
    std::filesystem::remove(dir.file("IX1.mox"));
    DuvClDocumentModels models(&identity, &errors);
    // With entries in the directory, the missing data file already fails the open and not just the
    // first lookup.
    EXPECT_EQ(DuvEnReasonCode_Io_read_error, reasonOf([&] { models.open(); }));
    EXPECT_EQ(directoryBefore, directory());
}

TEST_F(DocumentModels, The65536thModelOverflows) {
    std::string text = "<ModelDirectory>";
    // The entries share offset 0, so equal offsets are accepted where descending ones are not. The
    // 65536th is one more than a 16-bit count can hold.
    for (int i = 0; i < 65536; ++i)
        text += "<ModelEntry name=\"m" + std::to_string(i) + "\" type=\"X\" offset=\"0\"/>";
    text += "</ModelDirectory>";
    writeBytes(dir.file("IX1.mox"), kXml);
    writeBytes(dir.file("IX1.mdx"), text);
    DuvClDocumentModels models(&identity, &errors);
    EXPECT_EQ(DuvEnReasonCode_Docmodel_models_overflow, reasonOf([&] { models.open(); }));
    EXPECT_EQ(0, models.getNumModels());
}

// Kept outside the test because the hook is a plain function and can capture nothing. The value 0
// matches none of the steps 1 to 5.
int g_failStep = 0;
bool failStep(int step) { return step == g_failStep; }

// Steps 1 and 2 belong to the data file, steps 3 to 5 to the directory. Whichever fails, the new
// model must be missing from the list and from both files, while the first stays usable.
TEST_F(DocumentModels, AFailedWriteAtEachStepLeavesFilesThatOpenWithEveryEarlierModel) {
    for (int step = 1; step <= 5; ++step) {
        {
            DuvClDocumentModels models(&identity, &errors);
            models.create();
            models.addModel("first", kXml.data(), kXml.size());
            // Set after the first model has been stored, so the fault hits the second one.
            g_failStep = step;
            duvSetModelFileFault(&failStep);
            EXPECT_NE(DuvEnReasonCode_Success,
                      reasonOf([&] { models.addModel("second", kHtml.data(), kHtml.size()); }))
                << step;
            // The directory steps fail a default too; the data-file steps do not touch it.
            const bool directoryStep = step >= 3;
            // Setting a default writes the directory alone, so it succeeds for steps 1 and 2 and
            // fails from step 3 on.
            EXPECT_EQ(directoryStep, DuvEnReasonCode_Success != reasonOf([&] {
                                         models.setDefaultModel("first", DuvEnDocumentFormat_Xml);
                                     }))
                << step;
            // The hook is global and has to be taken out before the files are opened again, or it
            // would reach into later work and other tests.
            duvSetModelFileFault(nullptr);
            EXPECT_EQ(1, models.getNumModels()) << step;
        }
        // The bytes of the second definition are gone again even if they had been written before a
        // directory step failed.
        EXPECT_EQ(kXml, data()) << step;
        EXPECT_FALSE(duvtest::exists(dir.file("IX1.mdx.tmp"))) << step;
        DuvClDocumentModels reopened(&identity, &errors);
        reopened.open();
        ASSERT_EQ(1, reopened.getNumModels()) << step;
        EXPECT_TRUE(reopened.getModel("first", DuvEnDocumentFormat_Xml)->isLoaded());
        // The default was stored in the rounds with steps 1 and 2. In the others it must not have
        // reached the file.
        EXPECT_EQ(step >= 3 ? nullptr : reopened.getEntry(0).pModel,
                  reopened.getModel(nullptr, DuvEnDocumentFormat_Xml))
            << step;
        // Removes both files, so the next round starts from nothing.
        reopened.destroy();
    }
}

TEST_F(DocumentModels, RenameCopyMoveAndDestroy) {
    duvtest::TempDir other;
    DuvClDocumentModels models(&identity, &errors);
    DuvClIndexFileManager manager;
    // The manager is given a pointer to a local object, so the collection has to outlive the calls
    // made through it.
    manager.registerFile(&models);
    manager.createAll();
    models.addModel("a", kXml.data(), kXml.size());
    const std::string directoryBefore = directory();

    // Clearing an index keeps its models: the definitions are still in the data file afterwards.
    manager.clearAll();
    EXPECT_EQ(kXml, data());
    manager.copyAll(other.path().c_str());
    EXPECT_EQ(kXml, readBytes(other.file("IX1.mox")));
    EXPECT_EQ(directoryBefore, readBytes(other.file("IX1.mdx")));
    EXPECT_EQ(kXml, data());

    // Renames the files on disk. The identity is changed separately below, and until that is done
    // it still gives the old name.
    manager.renameAll("IX2");
    EXPECT_FALSE(duvtest::exists(dir.file("IX1.mox")));
    EXPECT_EQ(kXml, readBytes(dir.file("IX2.mox")));
    EXPECT_EQ(directoryBefore, readBytes(dir.file("IX2.mdx")));

    // The index renames its identity; the collection builds later names from it.
    identity.setBaseName("IX2");
    // A file at the target makes the move fail instead of being overwritten. The copies made
    // earlier have the other base name and are not in the way.
    writeBytes(other.file("IX2.mox"), "in the way");
    EXPECT_EQ(DuvEnReasonCode_Io_open_error, reasonOf([&] { manager.moveAll(other.path().c_str()); }));
    std::filesystem::remove(other.file("IX2.mox"));
    identity.setBaseName("IX2");
    // A second collection that was never opened: moving needs the names from the identity, not a
    // loaded list. That it finds both files also shows that the refused move left them in place.
    DuvClDocumentModels moved(&identity, &errors);
    moved.move(other.path().c_str());
    EXPECT_EQ(kXml, readBytes(other.file("IX2.mox")));
    EXPECT_EQ(directoryBefore, readBytes(other.file("IX2.mdx")));
    EXPECT_FALSE(duvtest::exists(dir.file("IX2.mdx")));
    // Has to follow the move, as the move takes its source from the identity; the open below then
    // looks in the new directory.
    identity.setIndexDirectory(other.path().c_str());

    DuvClIndexFileManager movedManager;
    movedManager.registerFile(&moved);
    movedManager.openAll();
    EXPECT_EQ(1, moved.getNumModels());
    // Deletes both files and empties the list in memory; the same object can then create a new,
    // empty pair.
    movedManager.destroyAll();
    EXPECT_FALSE(duvtest::exists(other.file("IX2.mox")));
    EXPECT_FALSE(duvtest::exists(other.file("IX2.mdx")));
    EXPECT_EQ(0, moved.getNumModels());
    movedManager.createAll();
    EXPECT_EQ(kEmptyDirectory, readBytes(other.file("IX2.mdx")));
}

}  // namespace
