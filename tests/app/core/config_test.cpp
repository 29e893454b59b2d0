// Data-folder resolution: override, pointer file, portable flag, defaults.
#include "app/config.h"
#include "support/temp_env.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

using namespace testing_support;
namespace config = app::config;

namespace {

struct DataDirCase {
    const char* name;
    const char* override_value;   // nullptr: unset; "@abs" an absolute folder under the root
    const char* pointer;          // nullptr: no pointer file; "@abs", "@file" (a plain file), or literal text
    const char* expected;         // "override", "pointer", "default"
    bool custom;
};

class DataDirTest : public ::testing::TestWithParam<DataDirCase> {};

QString expand(const TempEnv& env, const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("@abs"), env.root() + QStringLiteral("/chosen"));
    s.replace(QStringLiteral("@file"), env.root() + QStringLiteral("/plainfile/sub"));
    return s;
}

TEST_P(DataDirTest, ResolvesInOrder)
{
    const DataDirCase& c = GetParam();
    TempEnv env;
    write_text(env.root() + QStringLiteral("/plainfile"), "x");
    if (c.override_value)
        env.env().set("VELCURIN_DATA", expand(env, c.override_value));
    else
        env.env().unset("VELCURIN_DATA");
    const QString product = env.home() + QStringLiteral("/.local/share/Velcurin");
    if (c.pointer) {
        write_text(product + QStringLiteral("/data_location.txt"), expand(env, c.pointer).toUtf8());
        // A folder the user chose existed when it was chosen.
        if (QString::fromUtf8(c.pointer).contains(QStringLiteral("@abs")))
            QDir().mkpath(env.root() + QStringLiteral("/chosen"));
    }

    const QString expected = QString::fromLatin1(c.expected) == QLatin1String("override")
        ? env.root() + QStringLiteral("/chosen")
        : QString::fromLatin1(c.expected) == QLatin1String("pointer") ? env.root() + QStringLiteral("/chosen")
                                                                       : product;
    EXPECT_EQ(config::data_dir(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(config::data_dir_is_custom(), c.custom);
}

const DataDirCase kDataDirCases[] = {
    {"NothingSet", nullptr, nullptr, "default", false},
    {"OverrideWins", "@abs", nullptr, "override", false},
    {"OverrideBeatsPointer", "@abs", "/elsewhere/x", "override", false},
    {"EmptyOverrideIgnored", "", nullptr, "default", false},
    {"RelativeOverrideIgnored", "relative/data", nullptr, "default", false},
    {"PointerUsed", nullptr, "@abs", "pointer", true},
    {"PointerTrimmed", nullptr, "  @abs \n", "pointer", true},
    {"RelativePointerIgnored", nullptr, "some/folder", "default", false},
    {"EmptyPointerIgnored", nullptr, "   ", "default", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DataDirTest, ::testing::ValuesIn(kDataDirCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataDir, PointerRoundTripAndRemoval)
{
    TempEnv env;
    env.env().unset("VELCURIN_DATA");
    QDir().mkpath(env.root() + QStringLiteral("/chosen"));
    config::write_pointer(env.root() + QStringLiteral("/a/../chosen"));
    EXPECT_EQ(config::read_pointer(), env.root() + QStringLiteral("/chosen"));
    EXPECT_EQ(config::data_dir(), env.root() + QStringLiteral("/chosen"));
    config::write_pointer(QString());
    EXPECT_TRUE(config::read_pointer().isEmpty());
    config::write_pointer(QString());  // removing an absent pointer is no failure
}

// A chosen folder that is missing (a drive not mounted) is neither created nor
// replaced by the default: whatever was made there would vanish once the drive
// is back. The same holds for a path that runs through a plain file.
TEST(DataDir, MissingChosenFolderIsUnavailableNotRecreated)
{
    for (const QString& chosen : {QStringLiteral("/media/usb/Velcurin"), QStringLiteral("/plainfile/sub")}) {
        TempEnv env;
        env.env().unset("VELCURIN_DATA");
        write_text(env.root() + QStringLiteral("/plainfile"), "x");
        const QString folder = env.root() + chosen;
        write_text(env.home() + QStringLiteral("/.local/share/Velcurin/data_location.txt"), folder.toUtf8());
        try {
            config::companies_dir();
            ADD_FAILURE() << "an unavailable chosen folder was used";
        } catch (const config::DataFolderUnavailable& failure) {
            EXPECT_EQ(failure.folder(), folder);
        }
        EXPECT_FALSE(QFileInfo::exists(env.root() + QStringLiteral("/media")));
        EXPECT_FALSE(QFileInfo::exists(env.home() + QStringLiteral("/.local/share/Velcurin/companies")));
        EXPECT_EQ(config::unavailable_data_dir(), folder);
        EXPECT_TRUE(config::data_dir_is_custom());
        // Once the drive is back, the chosen folder is used again.
        QDir().mkpath(env.root() + QStringLiteral("/media/usb/Velcurin"));
        if (chosen.startsWith(QStringLiteral("/media"))) {
            EXPECT_EQ(config::data_dir(), folder);
            EXPECT_TRUE(config::unavailable_data_dir().isEmpty());
        }
    }
}

// The pointer is replaced whole, never truncated and rewritten in place: a crash
// mid-write must leave the old folder or the new one, not an empty pointer. A
// second name of the old file keeps its content, and no temporary file stays.
TEST(DataDir, PointerIsReplacedNotRewrittenInPlace)
{
    TempEnv env;
    env.env().unset("VELCURIN_DATA");
    config::write_pointer(env.root() + QStringLiteral("/first"));
    const QString pointer = config::pointer_file();
    const QString second_name = env.root() + QStringLiteral("/old-pointer");
    ASSERT_EQ(::link(pointer.toUtf8().constData(), second_name.toUtf8().constData()), 0);
    config::write_pointer(env.root() + QStringLiteral("/second"));
    EXPECT_EQ(config::read_pointer(), env.root() + QStringLiteral("/second"));
    QFile old(second_name);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(old.readAll()), env.root() + QStringLiteral("/first"));
    EXPECT_EQ(QDir(QFileInfo(pointer).absolutePath()).entryList(QDir::Files), QStringList {QStringLiteral("data_location.txt")});
}

TEST(DataDir, PointerWithInvalidUtf8IsNoPointer)
{
    TempEnv env;
    env.env().unset("VELCURIN_DATA");
    write_text(env.home() + QStringLiteral("/.local/share/Velcurin/data_location.txt"), "/tmp/\xff\xfe");
    EXPECT_TRUE(config::read_pointer().isEmpty());
}

TEST(DataDir, OverrideThatCannotBeCreatedFails)
{
    TempEnv env;
    write_text(env.root() + QStringLiteral("/plainfile"), "x");
    env.env().set("VELCURIN_DATA", env.root() + QStringLiteral("/plainfile/data"));
    EXPECT_THROW(config::data_dir(), config::FileSystemError);
}

TEST(DataDir, SubFoldersAreCreatedAndStable)
{
    TempEnv env;
    const QString first = config::backups_dir();
    EXPECT_EQ(first, env.data() + QStringLiteral("/backups"));
    EXPECT_EQ(config::backups_dir(), first);
    EXPECT_TRUE(QFileInfo(config::companies_dir()).isDir());
    EXPECT_TRUE(QFileInfo(config::logs_dir()).isDir());
}

TEST(DataDir, HasCompanyDataLooksOnlyForDbFilesInCompanies)
{
    TempEnv env;
    const QString folder = env.root() + QStringLiteral("/old");
    EXPECT_FALSE(config::has_company_data(folder));
    write_text(folder + QStringLiteral("/companies/notes.txt"), "x");
    write_text(folder + QStringLiteral("/companies/deeper/company_1.db"), "x");
    EXPECT_FALSE(config::has_company_data(folder));
    write_text(folder + QStringLiteral("/companies/company_0123456789.db"), "x");
    EXPECT_TRUE(config::has_company_data(folder));
}

TEST(Config, ResourcesPointAtTheSourceTreeInDevelopment)
{
    EXPECT_FALSE(config::is_frozen());
    EXPECT_TRUE(QFileInfo(config::RESOURCES()).isDir());
    EXPECT_EQ(config::FONTS_DIR(), config::RESOURCES() + QStringLiteral("/fonts"));
}

}  // namespace
