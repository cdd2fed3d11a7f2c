/*
 * Drives the configuration forms in a real web view against a simulated device and checks what
 * they leave in the device's store.json. A test calls givenDevice first, since startView hands
 * that device to the page; openForm or openTool then start the view on demand, and the helpers
 * that run script need it running. Edits and clicks go in as DOM events through js, and a form's
 * answer is read from its pop-up text by answered. The store is reached past the page, either
 * through the KX_PARAMSTORE script or by reading the file's hex fields directly, so a save can be
 * checked independently of what the form shows.
 */
#include "FormFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>
#include <QCoreApplication>
#include <QWebFrame>
#include <QWebPage>

#include "support/PageShot.h"
#include "devices/DeviceIteminfo.h"
#include "web/kxWebPage.h"
#include "web/kxWebView.h"
#include "support/EventSink.h"

#include <algorithm>


namespace kxtest {

namespace {

// Turns text into a JavaScript string literal by way of a one-element JSON array: a"b becomes
// ["a\"b"], and dropping the first and last character leaves "a\"b" with its quotes and escapes.
// Ids and values can thus be pasted into a script whatever characters they hold.
QString quoted(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

FormFixture::FormFixture() = default;
FormFixture::~FormFixture() = default;

void FormFixture::SetUp()
{
    m_models = std::make_unique<kxpreview_test::LiveModels>();
}

void FormFixture::TearDown()
{
    // The script errors live in the page's window, so they are read before the page is destroyed.
    // A test that never started the view has none to read.
    if (m_page) {
        const QStringList errors = js(QStringLiteral("window.kxFormErrors || []")).toStringList();
        EXPECT_TRUE(errors.isEmpty()) << "script errors:\n" << errors.join('\n').toStdString();
    }
    // The page goes before the models because it was given a device that came from them; the
    // device pointer is cleared along with them.
    m_page.reset();
    m_models.reset();
    device = nullptr;
    QCoreApplication::sendPostedEvents();
    // main runs no event loop of its own, so objects given to deleteLater could linger into the
    // next test; asking for this event type by name deletes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A file that can't be opened reads as empty, so callers can't tell it from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the content of an existing file; true only if the file opened and write took the full
// number of bytes.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Reads the active sheet through Python's openpyxl, which prints the rows as JSON. Cells arrive as
// text and empty ones as empty strings, so a row of 1, nothing and x becomes "1", "", "x" and the
// columns keep their places.
bool workbookRows(const QString &path, QList<QStringList> &rows)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "print(json.dumps([['' if v is None else str(v) for v in r] for r in ws.iter_rows(values_only=True)]))"),
                  path});
    // Covers a reader that did not start, ran past 30 seconds or failed on the workbook; rows is
    // still untouched here, as it is cleared only afterwards.
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return false;
    rows.clear();
    for (const QJsonValue row : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return true;
}

// Follows params, the number and struct down the JSON and decodes the hex, so "0a00" gives the two
// bytes 0a 00. A missing file or a missing step on the way yields an empty array rather than an
// error.
QByteArray storedStruct(const QString &storePath, int number)
{
    return QByteArray::fromHex(QJsonDocument::fromJson(readAll(storePath))
                                   .object()
                                   .value(QStringLiteral("params"))
                                   .toObject()
                                   .value(QString::number(number))
                                   .toObject()
                                   .value(QStringLiteral("struct"))
                                   .toString()
                                   .toLatin1());
}

// Like storedStruct, but for the elements array, with one hex string per entry. The order is kept,
// and an entry that is not a string becomes an empty array in its place, so indexes still match
// the file.
QList<QByteArray> storedElementBytes(const QString &storePath, int number)
{
    const QJsonArray elements = QJsonDocument::fromJson(readAll(storePath))
                                    .object()
                                    .value(QStringLiteral("params"))
                                    .toObject()
                                    .value(QString::number(number))
                                    .toObject()
                                    .value(QStringLiteral("elements"))
                                    .toArray();
    QList<QByteArray> out;
    for (const QJsonValue &e : elements)
        out << QByteArray::fromHex(e.toString().toLatin1());
    return out;
}

// Cuts the half-open range from..to: for the bytes abcdef, 2 and 4 leave abef. With from equal to
// to, nothing is cut.
QByteArray without(const QByteArray &bytes, int from, int to)
{
    return bytes.left(from) + bytes.mid(to);
}

QString FormFixture::unknownTexts()
{
    // Gathers the form's texts that contain 'key:', joined by ' | ', so an empty result means none
    // was found. Inputs are read by value, because their textContent is empty.
    return js(QStringLiteral("(function () { var out = []; var els = document.querySelectorAll('#content [data-lg],"
                             " #content option, #content td, #content th, #content .cfg_note');"
                             " for (var i = 0; i < els.length; ++i) { var t = els[i].tagName === 'INPUT' ?"
                             " els[i].value : els[i].textContent;"
                             "  if (t.indexOf('key:') >= 0) out.push(t); }"
                             " return out.join(' | '); })()"))
        .toString();
}

// Runs one command of the store script and returns its trimmed output. The store's path goes in
// right after the command, so {get, 5, 0, k} runs as get, path, 5, 0, k; args needs at least the
// command. A timeout, a crash or a non-zero exit gives a null string.
QString FormFixture::store(const QStringList &args)
{
    QProcess ps;
    ps.start(QStringLiteral("python3"), QStringList{QStringLiteral(KX_PARAMSTORE), args.first(),
                                                    dev.path(QStringLiteral("store.json"))} +
                                            args.mid(1));
    if (!ps.waitForFinished(30000) || ps.exitStatus() != QProcess::NormalExit || ps.exitCode() != 0)
        return QString();
    return QString::fromUtf8(ps.readAllStandardOutput()).trimmed();
}

QString FormFixture::get(int number, int channel, const QString &key)
{
    return getField(number, QString::number(channel), key);
}

void FormFixture::put(int number, int channel, const QString &key, const QString &value)
{
    putField(number, QString::number(channel), key, value);
}

// The word main stands where get puts a channel number; from there on both take the same way
// through getField.
QString FormFixture::getMain(int number, const QString &key)
{
    return getField(number, QStringLiteral("main"), key);
}

void FormFixture::putMain(int number, const QString &key, const QString &value)
{
    putField(number, QStringLiteral("main"), key, value);
}

QString FormFixture::getField(int number, const QString &element, const QString &key)
{
    return store({QStringLiteral("get"), QString::number(number), element, key});
}

void FormFixture::putField(int number, const QString &element, const QString &key, const QString &value)
{
    ASSERT_EQ(store({QStringLiteral("set"), QString::number(number), element, key, value}), QString())
        << number << " " << element.toStdString() << " " << key.toStdString();
}

// Gives an empty object when the script fails or prints something other than a JSON object.
QJsonObject FormFixture::decoded(int number, int channel)
{
    return QJsonDocument::fromJson(
               store({QStringLiteral("decode"), QString::number(number), QString::number(channel)}).toUtf8())
        .object();
}

// The list index is the channel number; a channel that gave nothing keeps its place as an empty
// object.
QList<QJsonObject> FormFixture::decodedAll(int number, int count)
{
    QList<QJsonObject> out;
    for (int ch = 0; ch < count; ++ch)
        out << decoded(number, ch);
    return out;
}

// Reads the bytes from the file itself, not through the script, so the comparison in saveBlockEdit
// sees them undecoded.
QByteArray FormFixture::structOf(int number)
{
    return storedStruct(dev.path(QStringLiteral("store.json")), number);
}

QList<QByteArray> FormFixture::elementsOf(int number)
{
    return storedElementBytes(dev.path(QStringLiteral("store.json")), number);
}

void FormFixture::seed(const QList<int> &numbers, int count)
{
    // Each number takes its own run of the script, with the same channel count. The first failed
    // run ends the function, leaving the later numbers unseeded.
    for (int number : numbers) {
        QProcess ps;
        ps.start(QStringLiteral("python3"), {QStringLiteral(KX_PARAMSTORE), QStringLiteral("seed"),
                                             dev.path(QStringLiteral("store.json")), QString::number(number),
                                             QStringLiteral("--channels"), QString::number(count)});
        ASSERT_TRUE(ps.waitForFinished(30000) && ps.exitCode() == 0) << "seeding " << number;
    }
}

void FormFixture::givenDevice(int count, std::vector<std::string> extra)
{
    channels = count;
    // Every set right of the user (parameters among them: the pages save only with it).
    std::vector<std::string> args{"--kind", "nvr", "--channels", std::to_string(count), "--devinfo", "120=ff030000"};
    // Online (state 2) with the main, sub and mobile stream abilities; options given later win.
    for (int ch = 0; ch < count; ++ch)
        args.insert(args.end(), {"--channel-caps", std::to_string(ch) + ":2:0:7:0"});
    args.insert(args.end(), extra.begin(), extra.end());
    // The simulator has to run before a device can be added for it, and the device has to exist
    // before the login. Each step is fatal for this function only, so a caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(dev.startDevsim(args));
    device = m_models->addDevsimDevice(QStringLiteral("Recorder"), dev);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(kxpreview_test::LiveModels::logIn(device));
}

void FormFixture::openForm(const QString &pageId)
{
    ASSERT_NO_FATAL_FAILURE(startView());
    // Any pop-up text counts as the answer, an error message too; only silence fails here.
    ASSERT_FALSE(answered(QStringLiteral("LoadChildConfigPage(%1)").arg(quoted(pageId))).isEmpty())
        << "no answer to the read of " << pageId.toStdString();
}

void FormFixture::openTool(const QString &pageId, const QString &prefix)
{
    ASSERT_NO_FATAL_FAILURE(startView());
    // The old content is emptied first, so that the wait below can't be satisfied by a form left
    // from an earlier page. It waits for the built form because a tool page is not expected to
    // report a read in the pop-up as openForm needs.
    js(QStringLiteral("document.getElementById('content').innerHTML = ''; LoadChildConfigPage(%1)").arg(quoted(pageId)));
    // Built once its script ran: the title and at least one button.
    ASSERT_TRUE(waitJs(QStringLiteral("(function (f) { return !!f && !!f.querySelector('input[type=button]'); })"
                                      "(document.getElementById(%1))")
                           .arg(quoted(prefix + QStringLiteral("_form")))))
        << pageId.toStdString() << " did not open";
}

void FormFixture::browse(const QString &field, const QString &path)
{
    // The answering timer must be running before the click, since a modal dialog can hold up the
    // click's return until it is closed.
    answerFileDialog(path);
    ASSERT_NO_FATAL_FAILURE(click(field + QStringLiteral("_browse")));
    ASSERT_TRUE(waitJs(QStringLiteral("document.getElementById('%1').value !== ''").arg(field)))
        << field.toStdString() << " stayed empty";
    // The field is expected to show the normalised path: /tmp/a/../b is compared as /tmp/b.
    EXPECT_EQ(shown(field), QDir::cleanPath(path));
}

void FormFixture::startView()
{
    // The view is built once per test; later calls find m_page set and return at once, so openForm
    // and openTool can be called repeatedly.
    if (!m_page) {
        m_page = std::make_unique<kxWebPage>();
        // Every document keeps its script errors for the end of the test, from before its own scripts run.
        QWebFrame *frame = m_page->view()->page()->mainFrame();
        // Connected before startPage, so the hook is already there when the first document is
        // loaded. The signal comes again for each new document, whose fresh window needs its own
        // handler.
        QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, m_page.get(), [frame] {
            frame->evaluateJavaScript(QStringLiteral(
                "window.kxFormErrors = []; window.onerror = function (message, source, line) {"
                " window.kxFormErrors.push(source + ':' + line + ': ' + message); };"));
        });
        m_page->resize(1200, 800);
        m_page->show();
        m_page->setDev(device);
        m_page->startPage(0, QString(), QStringLiteral("ENU"));
        // The view opens a first page of its own; once its read has answered, the view is ready for another.
        ASSERT_TRUE(waitJs(QStringLiteral("typeof gVar !== 'undefined' && gVar.childPage !== ''"
                                          " && !!document.getElementById('paopText')"
                                          " && document.getElementById('paopText').textContent !== ''")))
            << "the configuration view opened no page: "
            << js(QStringLiteral("JSON.stringify({url: location.href, start: typeof gStart !== 'undefined' ? gStart : null,"
                                 " page: typeof gVar !== 'undefined' ? gVar.childPage : null,"
                                 " devType: typeof gDevice !== 'undefined' ? gDevice.devType : null,"
                                 " states: typeof gDevice !== 'undefined' ? gDevice.devState.length : null,"
                                 " paop: document.getElementById('paopText') ? document.getElementById('paopText').textContent : null,"
                                 " files: typeof kPageFiles !== 'undefined' ? kPageFiles : null})"))
                   .toString()
                   .toStdString();
    }
}

QString FormFixture::answered(const QString &script)
{
    // The old text is wiped before the script runs; otherwise a second save that answers with the
    // same words as the first would be taken as answered at once. No text within the wait gives an
    // empty string.
    js(QStringLiteral("HidePaop(); document.getElementById('paopText').textContent = '';"));
    js(script);
    if (!waitJs(QStringLiteral("document.getElementById('paopText').textContent !== ''")))
        return QString();
    return js(QStringLiteral("document.getElementById('paopText').textContent")).toString();
}

// Needs startView to have run, as m_page is dereferenced unchecked. Script arrays and objects come
// back as QVariant lists and maps.
QVariant FormFixture::js(const QString &script)
{
    return m_page->view()->page()->mainFrame()->evaluateJavaScript(script);
}

// The script may be evaluated many times before it turns true, so it should only look and change
// nothing.
bool FormFixture::waitJs(const QString &script)
{
    return kxdev_test::waitFor([&] { return js(script).toBool(); });
}

void FormFixture::selectChannel(const QString &prefix, int channel)
{
    // Goes through edit rather than setting the value alone, so that the page is told of the
    // change.
    edit(prefix + QStringLiteral("_channel"), QString::number(channel));
}

void FormFixture::edit(const QString &id, const QString &value)
{
    // Setting a value from script fires no event, so the change event is sent by hand. For a
    // checkbox, '0' clears it and anything else ticks it. Both arguments go into one arg call,
    // which keeps a %1 inside an id or value from being replaced in turn.
    ASSERT_TRUE(js(QStringLiteral("(function (el, v) { if (!el) return false; if (el.type === 'checkbox') el.checked = v !== '0';"
                                  " else el.value = v; var e = document.createEvent('HTMLEvents');"
                                  " e.initEvent('change', true, true); el.dispatchEvent(e); return true; })"
                                  "(document.getElementById(%1), %2)")
                       .arg(quoted(id), quoted(value)))
                    .toBool())
        << "no element " << id.toStdString();
}

void FormFixture::click(const QString &id)
{
    // The event is dispatched on the element itself, so the click reaches it even when it is
    // scrolled out of view or covered by the pop-up.
    ASSERT_TRUE(js(QStringLiteral("(function (el) { if (!el) return false; var e = document.createEvent('MouseEvents');"
                                  " e.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, false, 0, null);"
                                  " el.dispatchEvent(e); return true; })(document.getElementById(%1))")
                       .arg(quoted(id)))
                    .toBool())
        << "no element " << id.toStdString();
}

QString FormFixture::save(const QString &prefix)
{
    // The click runs inside answered, after the old pop-up text is gone, so the returned text
    // belongs to this save. If the button is missing, the script throws on the null element and
    // the wait runs out.
    return answered(QStringLiteral("(function (el) { var e = document.createEvent('MouseEvents');"
                                   " e.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, false, 0, null);"
                                   " el.dispatchEvent(e); })(document.getElementById(%1))")
                        .arg(quoted(prefix + QStringLiteral("_save"))));
}

QString FormFixture::shown(const QString &id)
{
    // Returns 'missing' for an unknown id and 'hidden' when the element or an ancestor has an
    // inline display of none; hiding by a style sheet is not noticed. The climb ends at the
    // document, which has no style, hence the test of up.style.
    return js(QStringLiteral("(function (el) { if (!el) return 'missing';"
                             " for (var up = el; up; up = up.parentNode) if (up.style && up.style.display === 'none') return 'hidden';"
                             " if (el.type === 'checkbox') return el.checked ? '1' : '0';"
                             " return el.tagName === 'SELECT' || el.tagName === 'INPUT' ? el.value : el.textContent; })"
                             "(document.getElementById(%1))")
                  .arg(quoted(id)))
        .toString();
}

QStringList FormFixture::illegibleTexts(int *checked)
{
    // The pop-up of the read lies over the form: the operator closes it before reading the form.
    js(QStringLiteral("HidePaop()"));
    // Where each shown text of the form lies in the view: its own box, or for a control the box of its text
    // (a slider shows none).
    const QVariantList boxes =
        js(QStringLiteral("(function () { var out = [];"
                          " var els = document.querySelectorAll('#content .cfg_form label, #content .cfg_form th,"
                          " #content .cfg_form td, #content .cfg_form select, #content .cfg_form input,"
                          " #content .cfg_form .cfg_title, #content .cfg_form .cfg_unit, #content .cfg_form .cfg_note');"
                          " for (var i = 0; i < els.length; ++i) { var el = els[i];"
                          "  var t = el.tagName === 'SELECT' ? (el.selectedIndex >= 0 ? el.options[el.selectedIndex].text : '')"
                          "   : el.tagName === 'INPUT' ? (el.type === 'checkbox' || el.type === 'range' ? '' : el.value) : el.childElementCount ? '' : el.textContent;"
                          "  var r = el.getBoundingClientRect();"
                          "  if (!t || r.width < 2 || r.height < 2) continue;"
                          "  out.push({text: t, x: r.left, y: r.top, w: r.width, h: r.height}); }"
                          " return out; })()"))
            .toList();
    // Taken after the pop-up is closed and the boxes are measured; the view must not scroll in
    // between, or boxes and pixels would no longer match.
    const PageShot shot = PageShot::take(m_page.get());
    QStringList faults;
    int weighed = 0;
    for (const QVariant &v : boxes) {
        const QVariantMap box = v.toMap();
        // Inset by a pixel: a control's frame is not its text's background.
        const QRect local(int(box.value(QStringLiteral("x")).toDouble()) + 2, int(box.value(QStringLiteral("y")).toDouble()) + 2,
                          int(box.value(QStringLiteral("w")).toDouble()) - 4, int(box.value(QStringLiteral("h")).toDouble()) - 4);
        // Boxes are relative to the view's top left corner, while the shot is asked in screen
        // coordinates. An 80 by 20 box at 10.6, 5 is looked up as 76 by 16 at 12, 7 from that
        // corner. Boxes without a picture are skipped and not counted.
        const QImage picture = shot.region(QRect(m_page->view()->mapToGlobal(local.topLeft()), local.size()));
        if (picture.isNull())
            continue;
        ++weighed;
        // A single anti-aliased pixel counts as ink: the forms' one-digit texts (hours, rates) have no run of
        // pixels in one colour.
        const double ratio = textContrast(picture, 1).ratio;
        if (ratio < kMinTextContrast)
            faults << QStringLiteral("%1: %2:1").arg(box.value(QStringLiteral("text")).toString()).arg(ratio, 0, 'f', 2);
    }
    // The count lets a caller tell a legible form from one where nothing was measured; null is
    // accepted when it is not wanted.
    if (checked)
        *checked = weighed;
    return faults;
}

void FormFixture::answerFileDialog(const QString &path)
{
    // Returns at once and leaves the work to a timer, which keeps firing inside the dialog's own
    // event loop. The page owns it, so a timer whose dialog never came up goes with the page.
    auto *timer = new QTimer(m_page.get());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // Stopped before the dialog is closed, so that one call answers one dialog. The timer
            // is inside its own signal here, so it is deleted later, not directly.
            timer->stop();
            timer->deleteLater();
            // An empty path plays the user who cancels.
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            if (dialog->fileMode() == QFileDialog::Directory)
                dialog->setDirectory(path);
            else
                dialog->selectFile(path);
            // accept is protected in QFileDialog but public in QDialog; being virtual, the call
            // still runs the file dialog's version.
            static_cast<QDialog *>(dialog)->accept();
            return;
        }
    });
    timer->start();
}

void FormFixture::dragOnOverlay(const QPoint &from, const QPoint &to)
{
    ASSERT_TRUE(waitJs(QStringLiteral("typeof gOverlay !== 'undefined' && gOverlay.loaded && !!gOverlay.frame"
                                      " && gOverlay.frame.style.display !== 'none'"
                                      " && gOverlay.frame.contentWindow.DrawReady()")))
        << "no overlay shows";
    // The points passed in are relative to the overlay's frame, so its corner within the view is
    // fetched to shift them. It travels as "left,top", and the size check below catches an empty
    // reply, which would split into one part.
    const QStringList xy = js(QStringLiteral("(function (b) { return Math.round(b.left) + ',' + Math.round(b.top); })"
                                             "(gOverlay.frame.getBoundingClientRect())"))
                               .toString()
                               .split(',');
    ASSERT_EQ(xy.size(), 2);
    const QPoint origin(xy[0].toInt(), xy[1].toInt());
    QWidget *view = m_page->view();
    // Built by hand so that a move can carry the held button, which makes it a drag and not a
    // hover.
    const auto move = [view](const QPoint &at, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    move(origin + from, Qt::NoButton);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, origin + from);
    const int steps = 4;
    // Multiplying before dividing keeps the steps even: a drag from 0,0 to 100,40 passes 25,10,
    // then 50,20 and 75,30, and ends exactly on 100,40 before the release.
    for (int i = 1; i <= steps; ++i)
        move(origin + from + (to - from) * i / steps, Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, origin + to);
}

QString FormFixture::text(const QString &id)
{
    // Looks the text up in the page's own table, so expectations follow the language the page was
    // started with.
    return js(QStringLiteral("lg.get(%1)").arg(quoted(id))).toString();
}

void FormFixture::saveFieldEdit(const FieldEdit &e, int channel)
{
    const QString prefix = QString::fromLatin1(e.prefix), key = QString::fromLatin1(e.key);
    ASSERT_NO_FATAL_FAILURE(selectChannel(prefix, channel));
    // Expects the form to be open already. The start value is checked before the edit, so a form
    // showing another value for the channel is noticed before the save overwrites it.
    EXPECT_EQ(shown(prefix + '_' + key), QString::fromLatin1(e.start));
    ASSERT_NO_FATAL_FAILURE(edit(prefix + '_' + key, QString::fromLatin1(e.edited)));
    EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(e.number, channel, key), QString::fromLatin1(e.edited));
}

void FormFixture::saveBlockEdit(const BlockEdit &e, const QList<QPair<int, int>> &rebuilt)
{
    const QString prefix = QString::fromLatin1(e.prefix);
    const QString key = QString::fromLatin1(e.key);
    // Dots in the key become underscores in the control's id: prefix p and key a.b give p_a_b,
    // while the store is still asked for a.b.
    const QString control = prefix + '_' + QString(key).replace('.', '_');
    // Taken before the form opens, as the baseline for the byte comparison at the end; an empty
    // struct would leave nothing to compare.
    const QByteArray before = structOf(e.number);
    ASSERT_FALSE(before.isEmpty());

    ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(e.pageId)));
    EXPECT_EQ(shown(control), QString::fromLatin1(e.shown));
    ASSERT_NO_FATAL_FAILURE(edit(control, QString::fromLatin1(e.edited)));
    EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(getMain(e.number, key), QString::fromLatin1(e.edited));
    // The edited field is cut from both copies, so whatever is left should be equal.
    QByteArray kept = without(before, e.offset, e.offset + e.width);
    const QByteArray now = without(structOf(e.number), e.offset, e.offset + e.width);
    for (const auto &span : rebuilt) {
        // Spans are given as offsets in the whole struct, so one behind the cut field moves
        // forward by its width. With a field at 8 of width 4, a span at 20 is found at 16 and a
        // span at 4 stays at 4.
        const int at = span.first - (span.first > e.offset ? e.width : 0);
        EXPECT_EQ(now.mid(at, span.second), QByteArray(span.second, '\0')) << "rebuilt at " << span.first;
        // A rebuilt span must be zero in the saved struct, whatever it held before; zeroing it in
        // the old copy too keeps it out of the final comparison.
        kept.replace(at, span.second, QByteArray(span.second, '\0'));
    }
    EXPECT_EQ(now, kept) << "bytes beyond the edited field changed";
}

} // namespace kxtest
