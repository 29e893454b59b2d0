// The backup page and its cloud tab driven by keys on the real widgets: the Tab
// order, Enter on a focused button, Enter and Escape in the password prompt,
// Enter and Ctrl+S in the cloud tab, Escape over cloud settings not yet saved.

#include "app/config.h"
#include "app/core/backup.h"
#include "app/ui/jobs.h"
#include "app/ui/pages/admin/admin_pages.h"
#include "app/ui/pages/cloud_pages/cloud_pages.h"
#include "app/ui/theme/theme.h"
#include "app/ui/widgets/bidi.h"
#include "app/ui/widgets/data_table.h"
#include "app/ui/widgets/dialogs.h"
#include "support/company.h"
#include "support/keys.h"
#include "support/layout_checks.h"
#include "support/stop_presser.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <functional>

using app::ui::pages::admin_pages::BackupPage;
using app::ui::pages::cloud_pages::DriveTab;
using app::ui::widgets::DialogSeam;
using testing_support::press;
using testing_support::type_text;
namespace backup = app::core::backup;

namespace {

void activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
}

QWidget* focused() { return QApplication::focusWidget(); }

// The widgets Tab reaches from `start`, `count` presses in all.
QList<QWidget*> tab_walk(QWidget* start, int count)
{
    start->setFocus();
    QList<QWidget*> seen;
    for (int i = 0; i < count; ++i) {
        press(focused(), Qt::Key_Tab);
        seen << focused();
    }
    return seen;
}

// Runs `inside` on the modal dialog that pressing `key` on `target` opens; a
// dialog still open afterwards is closed, so a failing test never hangs.
void with_modal(QWidget* target, Qt::Key key, const std::function<void(QDialog*)>& inside)
{
    QTimer::singleShot(0, [inside] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no dialog opened";
            return;
        }
        activate(dialog);
        inside(dialog);
        if (dialog->isVisible() && QApplication::activeModalWidget() == dialog)
            dialog->done(QDialog::Rejected);
    });
    press(target, key);
}

QList<QLineEdit*> fields_of(QDialog* dialog) { return dialog->findChildren<QLineEdit*>(); }

// Answers each password prompt the page opens, in turn: the next of `typed`
// and Return, Escape once they are used up. Counts the prompts seen.
class PromptAnswers {
public:
    explicit PromptAnswers(QStringList typed) : typed_(std::move(typed))
    {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start();
    }
    int prompts() const { return prompts_; }

private:
    void answer()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        const QList<QLineEdit*> fields = fields_of(dialog);
        if (fields.size() != 1)
            return;
        dialog->setProperty("answered", true);
        ++prompts_;
        activate(dialog);
        if (typed_.isEmpty()) {
            press(fields[0], Qt::Key_Escape);
            return;
        }
        type_text(fields[0], typed_.takeFirst());
        press(fields[0], Qt::Key_Return);
    }
    QStringList typed_;
    QTimer poll_;
    int prompts_ = 0;
};

struct BackupKeys : testing::Test {
    testing_support::TestCompany company;
    app::services::base::Context ctx{company.db, testing_support::TestCompany::session(QStringLiteral("admin"))};
    DialogSeam seam;
    std::unique_ptr<BackupPage> page;

    void SetUp() override
    {
        company.db.write([](app::core::db::Connection& c) {
            c.execute(QStringLiteral("INSERT OR REPLACE INTO company (id, name) VALUES (1, 'حمل‌ونقل ستاره')"));
        });
        page = std::make_unique<BackupPage>(ctx);
        page->setLayoutDirection(Qt::RightToLeft);
        page->resize(1100, 700);
        page->show();
        page->refresh();
        activate(page.get());
    }
    static QStringList backups()
    {
        return QDir(app::config::backups_dir()).entryList({QStringLiteral("*.vcb")}, QDir::Files);
    }
};

}  // namespace

// Tab goes down the column of actions in reading order, top to bottom.
TEST_F(BackupKeys, TabWalksTheActionsInReadingOrder)
{
    const QList<QWidget*> expected{page->btn_backup_to, page->btn_open,      page->btn_restore, page->btn_move,
                                   page->btn_attach,    page->btn_open_data, page->btn_cloud};
    EXPECT_EQ(tab_walk(page->btn_backup, int(expected.size())), expected);
}

// Enter on the focused backup button asks for the password twice; a repeat
// that differs keeps the prompt open with a plain sentence, Enter with the
// matching repeat makes an encrypted backup that the list then shows.
TEST_F(BackupKeys, EnterBacksUpWithThePasswordTypedTwice)
{
    QString mismatch_text;
    bool stayed_open = false;
    with_modal(page->btn_backup, Qt::Key_Return, [&](QDialog* dialog) {
        const QList<QLineEdit*> fields = fields_of(dialog);
        ASSERT_EQ(fields.size(), 2);
        ASSERT_EQ(focused(), fields[0]);
        type_text(fields[0], QStringLiteral("رمز-۱x"));
        press(fields[0], Qt::Key_Tab);
        ASSERT_EQ(focused(), fields[1]);
        type_text(fields[1], QStringLiteral("رمز-۲x"));
        press(fields[1], Qt::Key_Return);
        stayed_open = dialog->isVisible();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("یکسان")))
                mismatch_text = label->text();
        ASSERT_EQ(focused(), fields[1]);
        press(fields[1], Qt::Key_A, Qt::ControlModifier);
        type_text(fields[1], QStringLiteral("رمز-۱x"));
        press(fields[1], Qt::Key_Return);
    });
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(mismatch_text, QStringLiteral("رمز و تکرار آن یکسان نیستند."));
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("پشتیبان با موفقیت ذخیره شد:\n")));
    const QStringList made = backups();
    ASSERT_EQ(made.size(), 1);
    const QString path = QDir(app::config::backups_dir()).filePath(made[0]);
    EXPECT_TRUE(backup::is_encrypted(path));
    EXPECT_EQ(backup::validate_backup(path, QStringLiteral("رمز-۱x")), QStringLiteral("حمل‌ونقل ستاره"));
    EXPECT_EQ(page->table->rows().size(), 1);
}

// A backup stopped too late: the box says that it goes on by itself, never that
// it was stopped; the backup is then made all the same.
TEST_F(BackupKeys, BackupStoppedTooLateIsToldAsGoingOn)
{
    {
        app::ui::jobs::DetachSeam late(1000, true);
        testing_support::StopPresser stopper(true, [] { return true; });
        with_modal(page->btn_backup, Qt::Key_Return, [&](QDialog* dialog) {
            const QList<QLineEdit*> fields = fields_of(dialog);
            ASSERT_EQ(fields.size(), 2);
            type_text(fields[0], QStringLiteral("رمز-۱x"));
            type_text(fields[1], QStringLiteral("رمز-۱x"));
            press(fields[1], Qt::Key_Return);
        });
        ASSERT_TRUE(stopper.pressed());
        ASSERT_EQ(seam.boxes().size(), 1);
        EXPECT_TRUE(seam.boxes()[0].text.startsWith(app::ui::jobs::DETACHED_TEXT)) << seam.boxes()[0].text.toStdString();
        EXPECT_TRUE(backups().isEmpty());
    }
    ASSERT_TRUE(app::ui::jobs::wait_all(30000));
    EXPECT_EQ(backups().size(), 1);
}

// Escape in the password prompt makes no backup and shows nothing.
TEST_F(BackupKeys, EscapeInThePromptMakesNoBackup)
{
    with_modal(page->btn_backup, Qt::Key_Return, [&](QDialog* dialog) {
        QLineEdit* field = fields_of(dialog).value(0);
        ASSERT_NE(field, nullptr);
        type_text(field, QStringLiteral("abc"));
        press(field, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// A restore by keys: the file from the file dialog, the password prompt for an
// encrypted file, Enter with a wrong password gives the sentence and leaves the
// company file as it was; Escape at the prompt stops without a word.
TEST_F(BackupKeys, RestorePromptByKeys)
{
    const QString sealed = backup::make_backup(company.db, {}, QStringLiteral("manual"), QStringLiteral("درست"));
    const QByteArray before = testing_support::read_bytes(company.path);

    seam.file_name_next(sealed);
    {
        PromptAnswers answers({QStringLiteral("غلط")});  // then Escape at the prompt asked again
        page->btn_restore->setFocus();
        press(page->btn_restore, Qt::Key_Return);
        EXPECT_EQ(answers.prompts(), 2);
    }
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("رمز عبور پشتیبان اشتباه است."));

    seam.clear();
    seam.file_name_next(sealed);
    with_modal(page->btn_restore, Qt::Key_Return, [&](QDialog* dialog) {
        press(fields_of(dialog).value(0), Qt::Key_Escape);
    });
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(testing_support::read_bytes(company.path), before);
}

// A wrong or empty password asks again, as a login does, three times in all;
// the right one on a later try goes on to the question about the company.
struct RetryCase {
    const char* name;
    QStringList typed;
    int prompts;
    int wrong_boxes;
    bool asked_company;
};

class RestoreRetries : public BackupKeys, public testing::WithParamInterface<RetryCase> {};

TEST_P(RestoreRetries, WrongPasswordAsksAgain)
{
    const RetryCase& c = GetParam();
    const QString sealed = backup::make_backup(company.db, {}, QStringLiteral("manual"), QStringLiteral("درست"));
    const QByteArray before = testing_support::read_bytes(company.path);
    seam.file_name_next(sealed);
    for (int i = 0; i < c.wrong_boxes; ++i)
        seam.answer_next(QMessageBox::Ok);  // each refusal
    seam.answer_next(QMessageBox::No);      // the question about the company
    PromptAnswers answers(c.typed);
    page->btn_restore->setFocus();
    press(page->btn_restore, Qt::Key_Return);
    EXPECT_EQ(answers.prompts(), c.prompts);
    const QStringList refusals{
        QStringLiteral("رمز عبور پشتیبان اشتباه است."),
        QStringLiteral("این فایل پشتیبان با رمز عبور محافظت شده است؛ برای بازیابی آن رمز عبور لازم است.")};
    int wrong_boxes = 0;
    bool asked_company = false;
    for (const auto& box : seam.boxes()) {
        if (refusals.contains(box.text))
            ++wrong_boxes;
        else if (box.text.startsWith(QStringLiteral("فایل پشتیبان متعلق به شرکت «حمل‌ونقل ستاره»")))
            asked_company = true;
        else
            ADD_FAILURE() << box.text.toStdString();
    }
    EXPECT_EQ(wrong_boxes, c.wrong_boxes);
    EXPECT_EQ(asked_company, c.asked_company);
    EXPECT_EQ(testing_support::read_bytes(company.path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Backup, RestoreRetries,
    testing::Values(RetryCase{"WrongThenRight", {QStringLiteral("غلط"), QStringLiteral("درست")}, 2, 1, true},
                    RetryCase{"TwoWrongThenRight",
                              {QStringLiteral("یک"), QStringLiteral("دو"), QStringLiteral("درست")}, 3, 2, true},
                    RetryCase{"ThreeWrongStops",
                              {QStringLiteral("یک"), QStringLiteral("دو"), QStringLiteral("سه"), QStringLiteral("درست")},
                              3, 3, false},
                    RetryCase{"EmptyThenRight", {QString(), QStringLiteral("درست")}, 2, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The restore's file dialog names its filter in Persian.
TEST_F(BackupKeys, RestoreFileFilterIsPersian)
{
    page->btn_restore->setFocus();
    press(page->btn_restore, Qt::Key_Return);  // no file chosen: stops
    ASSERT_EQ(seam.file_dialogs().size(), 1);
    EXPECT_EQ(seam.file_dialogs()[0].filter, QStringLiteral("پشتیبان ولکورین (*.vcb *.VCB *.db)"));
    EXPECT_TRUE(seam.boxes().isEmpty());
}

// The cloud tab: Tab in reading order; Enter in the password field moves to
// the repeat; Ctrl+S stores the folder and seals the password; Enter in the
// folder field or the repeat saves nothing, and Ctrl+S then saves a changed
// count.
TEST_F(BackupKeys, CloudTabSavesByKeys)
{
    const QString sync = company.env.root() + QStringLiteral("/sync");
    ASSERT_TRUE(QDir().mkpath(sync));
    DriveTab tab(ctx);
    tab.resize(980, 600);
    tab.show();
    tab.refresh();
    activate(&tab);

    const QList<QWidget*> walk = tab_walk(tab.enabled, 9);
    EXPECT_EQ(walk[0], tab.folder);
    EXPECT_EQ(walk.indexOf(tab.automatic), walk.indexOf(tab.folder) + 3);  // the two folder buttons between
    EXPECT_EQ(walk.indexOf(tab.keep), walk.indexOf(tab.automatic) + 1);
    EXPECT_EQ(walk.indexOf(tab.password), walk.indexOf(tab.keep) + 1);
    EXPECT_EQ(walk.indexOf(tab.password_again), walk.indexOf(tab.password) + 1);
    EXPECT_EQ(walk.indexOf(tab.btn_save), walk.indexOf(tab.password_again) + 1);

    tab.enabled->setFocus();
    press(tab.enabled, Qt::Key_Space);
    EXPECT_TRUE(tab.enabled->isChecked());
    press(tab.enabled, Qt::Key_Tab);
    type_text(tab.folder, sync);
    tab.password->setFocus();
    type_text(tab.password, QStringLiteral("ابر-۱"));
    press(tab.password, Qt::Key_Return);
    EXPECT_EQ(focused(), tab.password_again);
    EXPECT_EQ(ctx.db.get_setting(QStringLiteral("cloud_folder"), QString()).toString(), QString());
    type_text(tab.password_again, QStringLiteral("ابر-۱"));
    EXPECT_TRUE(tab.is_dirty());
    press(tab.password_again, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(seam.boxes().isEmpty()) << seam.boxes().first().text.toStdString();
    EXPECT_EQ(ctx.db.get_setting(QStringLiteral("cloud_folder"), QString()).toString(), sync);
    EXPECT_TRUE(ctx.db.get_bool(QStringLiteral("cloud_enabled"), false));
    EXPECT_EQ(backup::cloud_password_state(ctx.db), QStringLiteral("set"));
    EXPECT_FALSE(tab.is_dirty());
    EXPECT_TRUE(tab.password->text().isEmpty());

    // Return in the folder or the repeat saves nothing: only Ctrl+S or the
    // button does.
    const int kept = ctx.db.get_setting(QStringLiteral("cloud_backup_keep"), 0).toInt();
    tab.keep->setFocus();
    press(tab.keep, Qt::Key_A, Qt::ControlModifier);
    type_text(tab.keep, QStringLiteral("25"));
    for (QWidget* box : std::initializer_list<QWidget*>{tab.folder, tab.password_again}) {
        box->setFocus();
        press(box, Qt::Key_Return);
        EXPECT_EQ(ctx.db.get_setting(QStringLiteral("cloud_backup_keep"), 0).toInt(), kept) << "Return saved";
        EXPECT_TRUE(tab.is_dirty());
    }
    press(tab.folder, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(seam.boxes().isEmpty());
    EXPECT_EQ(ctx.db.get_setting(QStringLiteral("cloud_backup_keep"), 0).toInt(), 25);
    EXPECT_FALSE(tab.is_dirty());
}

// The cloud tab's folder field draws paths in the Latin face, and the guide's
// sample paths read left to right ("~/Dropbox", its "~" at the left).
TEST_F(BackupKeys, CloudTabShowsPathsLeftToRightInTheLatinFace)
{
    DriveTab tab(ctx);
    EXPECT_EQ(tab.folder->font().family(), app::ui::theme::latin_family());
    QTextDocument guide;
    guide.setHtml(DriveTab::GUIDE);
    guide.setTextWidth(2000);
    (void)guide.size();  // lays the document out
    const QString plain = guide.toPlainText();
    const qsizetype tilde = plain.indexOf(QStringLiteral("~/Dropbox"));
    ASSERT_GE(tilde, 0);
    const QTextBlock block = guide.findBlock(int(tilde));
    QTextLayout* layout = block.layout();
    ASSERT_NE(layout, nullptr);
    const int at = int(tilde) - block.position();
    const QTextLine line = layout->lineForTextPosition(at);
    ASSERT_TRUE(line.isValid());
    const qreal x_tilde = line.cursorToX(at);
    const qreal x_d = line.cursorToX(at + 2);
    EXPECT_LT(x_tilde, x_d) << "the sample path reads reversed";
}

// Escape on the cloud dialog with settings not yet saved asks: "stay" keeps the
// dialog and what was typed, "discard" closes it and stores nothing. Opened
// again without edits, Escape closes it without a question.
TEST_F(BackupKeys, EscapeOnTheCloudDialogAsksAboutUnsavedSettings)
{
    std::unique_ptr<QDialog> dialog = page->make_cloud_dialog();
    dialog->show();
    activate(dialog.get());
    auto* tab = dialog->findChild<DriveTab*>();
    ASSERT_NE(tab, nullptr);
    tab->folder->setFocus();
    type_text(tab->folder, QStringLiteral("/tmp/elsewhere"));

    seam.answer_next(QMessageBox::Cancel);
    press(tab->folder, Qt::Key_Escape);
    ASSERT_EQ(seam.boxes().size(), 1);
    EXPECT_TRUE(seam.boxes()[0].buttons.testFlag(QMessageBox::Discard));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(tab->folder->text(), QStringLiteral("/tmp/elsewhere"));

    seam.answer_next(QMessageBox::Discard);
    press(tab->folder, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(ctx.db.get_setting(QStringLiteral("cloud_folder"), QString()).toString(), QString());
    dialog.reset();

    seam.clear();
    dialog = page->make_cloud_dialog();
    dialog->show();
    activate(dialog.get());
    tab = dialog->findChild<DriveTab*>();
    tab->folder->setFocus();
    press(tab->folder, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(seam.boxes().isEmpty());
}

namespace {

// The text a row of the backup list shows under the column titled `title`.
QString backup_cell(app::ui::widgets::DataTable* table, const QString& name, const QString& title)
{
    QAbstractItemModel* model = table->model();
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == title)
            column = c;
    for (int r = 0; r < model->rowCount() && column >= 0; ++r) {
        QString shown = app::ui::widgets::strip_isolates(model->index(r, 0).data().toString());
        if (shown.remove(QChar(0x200E)) == name)
            return model->index(r, column).data().toString();
    }
    return {};
}

}  // namespace

// The list says which backups need a password to restore and which are plain.
TEST_F(BackupKeys, TheListMarksEncryptedAndPlainBackups)
{
    const QString plain = QFileInfo(backup::make_backup(company.db, {}, QStringLiteral("plain"))).fileName();
    const QString sealed =
        QFileInfo(backup::make_backup(company.db, {}, QStringLiteral("sealed"), QStringLiteral("Ramz-e-Sakht-1")))
            .fileName();
    page->refresh();
    EXPECT_EQ(backup_cell(page->table, plain, QStringLiteral("رمزگذاری")), QStringLiteral("بدون رمز"));
    EXPECT_EQ(backup_cell(page->table, sealed, QStringLiteral("رمزگذاری")), QStringLiteral("رمزدار"));
}

// The list holds this company's backups only: a backup the demo company left
// in the same folder is not offered beside them.
TEST_F(BackupKeys, TheListHoldsOnlyThisCompanysBackups)
{
    const QString own = QFileInfo(backup::make_backup(company.db, {}, QStringLiteral("manual"))).fileName();
    const QString demo = QStringLiteral("Velcurin_demo_0a1b2c3d-demo-uid_20260101_101010_manual.vcb");
    QFile other(QDir(app::config::backups_dir()).filePath(demo));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a backup of this company");
    other.close();
    page->refresh();
    QStringList names;
    for (const auto& row : page->table->rows())
        names << row.value(QStringLiteral("name")).toString();
    EXPECT_TRUE(names.contains(own)) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains(demo)) << names.join(',').toStdString();
}

// A long file name gives way: it fills what the time, size and encryption
// columns leave and ends in "…", so those read whole without scrolling sideways.
TEST_F(BackupKeys, LongFileNamesLeaveTheTimeWhole)
{
    backup::make_backup(company.db, {}, QStringLiteral("before-moving-the-data-folder-to-the-second-disk-of-the-office"));
    backup::make_backup(company.db, {}, QStringLiteral("sealed-before-the-yearly-closing"), QStringLiteral("Ramz-e-Sakht-1"));
    page->refresh();
    QTest::qWait(50);
    ASSERT_EQ(page->table->rows().size(), 2);
    const QStringList faults = testing_support::cut_columns(page->table, {QStringLiteral("date"), QStringLiteral("sealed")});
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // The name keeps its place in front, as the first column.
    EXPECT_EQ(page->table->columns.first().key, QStringLiteral("name"));
}

// A file name reads left to right as a whole, in the Latin face, while the
// company's Persian name inside it reads right to left as one phrase (not word
// by word in reverse), and the time after it keeps its place.
TEST_F(BackupKeys, TheFileNameReadsTheCompanysNameAsWritten)
{
    const QString file = QFileInfo(backup::make_backup(company.db, {}, QStringLiteral("manual"))).fileName();
    page->refresh();
    ASSERT_EQ(page->table->rows().size(), 1);
    EXPECT_TRUE(page->table->columns.first().latin);
    const QString shown = page->table->model()->index(0, 0).data().toString();
    QString bare = app::ui::widgets::strip_isolates(shown);
    EXPECT_EQ(bare.remove(QChar(0x200E)), file);
    // Laid out as the cell lays it out: a right-to-left paragraph.
    QTextLayout layout(shown, page->table->font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // Where a part stands: the caret in its middle, away from the run edges,
    // whose caret places are ambiguous.
    const auto centre = [&](const QString& part) {
        const qsizetype at = shown.indexOf(part);
        EXPECT_GE(at, 0) << part.toStdString();
        return line.cursorToX(int(at + part.size() / 2));
    };
    const QString stamp = file.section(QLatin1Char('_'), -3, -3);  // yyyyMMdd
    ASSERT_EQ(stamp.size(), 8);
    const qreal app_name = centre(QStringLiteral("Velcurin"));
    const qreal first_word = centre(QStringLiteral("حمل"));
    const qreal second_word = centre(QStringLiteral("ونقل"));
    const qreal third_word = centre(QStringLiteral("ستاره"));
    const qreal day = centre(stamp);
    const qreal tag = centre(QStringLiteral("manual"));
    EXPECT_LT(app_name, third_word);
    EXPECT_LT(third_word, second_word) << "the company's name reads word by word in reverse";
    EXPECT_LT(second_word, first_word) << "the company's name reads word by word in reverse";
    EXPECT_LT(first_word, day);
    EXPECT_LT(day, tag);
}
