// The forms' fixture: a device entry logged in to a devsim whose parameter store paramstore.py seeds and
// reads, the client's web page of that device started on its page tree, and one configuration form loaded
// into its configuration view, driven and read with page script.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/DevsimDevice.h"
#include "support/LiveModels.h"

#include <ostream>

class DeviceIteminfo;
class kxWebPage;

/** Readable texts in the failure messages. */
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kxtest {

/** The whole file at path; empty when it cannot be read. */
QByteArray readAll(const QString &path);
/** path holds bytes and nothing else; false when it could not be written whole. */
bool writeAll(const QString &path, const QByteArray &bytes);
/** The cells of the workbook's first sheet as texts, row by row (openpyxl reads it); false when it cannot
 *  be read. */
bool workbookRows(const QString &path, QList<QStringList> &rows);
/** The main structure of a parameter number in devsim's store file, as bytes. */
QByteArray storedStruct(const QString &storePath, int number);
/** The elements of a parameter number in devsim's store file, as bytes. */
QList<QByteArray> storedElementBytes(const QString &storePath, int number);
/** bytes with [from, to) cut out: what a save must leave as it was around the field it wrote. */
QByteArray without(const QByteArray &bytes, int from, int to);

/** An operator's edit of one field: the form of pageId (controls named prefix_key) over parameter number,
 *  the value the store holds first and the value given. */
struct FieldEdit
{
    const char *pageId;
    const char *prefix;
    int number;
    const char *key;
    const char *start;
    const char *edited;
};

/** An operator's edit of one field of a device-wide block: the form of pageId (controls named prefix_key, a
 *  "." of the key as "_") over the main structure of number, the field's bytes [offset, offset + width), the
 *  value put in the store before the device starts (null: as an earlier edit left it), the value the form
 *  shows and the value given. */
struct BlockEdit
{
    const char *pageId;
    const char *prefix;
    int number;
    const char *key;
    int offset, width;
    const char *start;
    const char *shown;
    const char *edited;
};

class FormFixture : public ::testing::Test
{
protected:
    FormFixture();
    ~FormFixture() override;
    void SetUp() override;
    void TearDown() override;

    /** paramstore.py COMMAND STORE ARGS... (args: the command, then its arguments after the store); its
     *  output without the line end ("" when it fails). */
    QString store(const QStringList &args);
    /** paramstore.py get: one field of element channel of number ("" when it fails). */
    QString get(int number, int channel, const QString &key);
    /** paramstore.py set of one field of element channel of number; a failure fails the test. */
    void put(int number, int channel, const QString &key, const QString &value);
    /** get() and put() of the main structure of number, for the device-wide blocks. */
    QString getMain(int number, const QString &key);
    void putMain(int number, const QString &key, const QString &value);
    /** paramstore.py decode of element channel of number: its fields (empty when it fails). */
    QJsonObject decoded(int number, int channel);
    /** decoded() of channels 0 to count - 1. */
    QList<QJsonObject> decodedAll(int number, int count);
    /** The main structure of number in the store file as devsim last wrote it ("" when it holds none). */
    QByteArray structOf(int number);
    /** The elements of number in the store file as devsim last wrote it. */
    QList<QByteArray> elementsOf(int number);
    /** Seeds the store with every byte distinct for the numbers, one element per channel. */
    void seed(const QList<int> &numbers, int channels);
    /** Starts devsim (an NVR of count channels, every channel online with the three streams, the user with
     *  every set right, and extra options) on the store and logs its device entry in. */
    void givenDevice(int count, std::vector<std::string> extra = {});

    /** Loads the form of pageId into the configuration view (started on first use) and waits for the
     *  pop-up of its read. */
    void openForm(const QString &pageId);
    /** Loads a page that reads nothing when it opens (a tool page) and waits until its form is built. */
    void openTool(const QString &pageId, const QString &prefix);
    /** Page script's value. */
    QVariant js(const QString &script);
    /** Runs the event loop until script yields true. */
    bool waitJs(const QString &script);
    /** Selects channel index (from 0) in the form's channel list, as the operator does. */
    void selectChannel(const QString &prefix, int channel);
    /** Sets a control's value (a checkbox: checked when value is not "0") and fires its change. */
    void edit(const QString &id, const QString &value);
    /** Clicks an element. */
    void click(const QString &id);
    /** Clicks the save button of the form and waits for the answer's pop-up; its text. */
    QString save(const QString &prefix);
    /** Clears the pop-up, runs script and waits for the pop-up that follows; its text ("" when none came). */
    QString answered(const QString &script);
    /** What the control shows: a select's or input's value, a checkbox as 1 or 0, other elements' text;
     *  "hidden" inside a hidden element, "missing" when there is no such element. */
    QString shown(const QString &id);
    /** The texts of the shown form that name a text id the language file lacks, joined by " | ". */
    QString unknownTexts();
    /** Each text of the form that reads below 4.5:1 against what lies behind it on the screen (the read's
     *  pop-up closed): one line per text with the measured ratio; checked: how many texts were weighed. */
    QStringList illegibleTexts(int *checked);
    /** Answers the next file dialog the client shows with path (a file, or a folder in folder mode);
     *  "": cancels it. The dialog is modal, so this is armed before the click that opens it. */
    void answerFileDialog(const QString &path);
    /** Drags with the mouse on the drawing overlay from one point of its 300 x 250 canvas to another (press,
     *  moves in steps, release), once the overlay holds a drawing. */
    void dragOnOverlay(const QPoint &from, const QPoint &to);
    /** Clicks the browse button of a path field with the dialog answered by path; the field then holds it. */
    void browse(const QString &field, const QString &path);
    /** The text of an id in the pages' language. */
    QString text(const QString &id);
    /** On the open form: selects channel, checks the field shows the edit's start value, gives it the edited
     *  value, saves, and checks the store's element of that channel holds it. */
    void saveFieldEdit(const FieldEdit &e, int channel);
    /** Opens the edit's form, checks the field shows its value, gives it the edited one and saves; the store
     *  then holds the edited value and every other byte of the block as before, but for the spans (offset,
     *  length) a save rebuilds, which must hold zeros. */
    void saveBlockEdit(const BlockEdit &e, const QList<QPair<int, int>> &rebuilt = {});

    kxdev_test::DevsimDevice dev;
    DeviceIteminfo *device = nullptr;
    int channels = 0;

private:
    /** The client's web page of the device, started on first use with its first page read. */
    void startView();
    /** get and set of a field of element ("main" or a channel's number). */
    QString getField(int number, const QString &element, const QString &key);
    void putField(int number, const QString &element, const QString &key, const QString &value);

    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    std::unique_ptr<kxWebPage> m_page;
};

} // namespace kxtest
