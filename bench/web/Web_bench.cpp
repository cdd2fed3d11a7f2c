// The device web pages against their floor, in one run, in interleaved rounds:
//  - first form: from the Setting click's page (the page maker's call, as the device table makes it) bound to
//    a devsim entry and started, to the first form's controls shown in the content area, built from the
//    form's answered read; against a
//    bare QWebView of the same size loading one qrc page as large as the files the real pages read on that
//    way (their style sheets inline, their other texts as text), to its form's controls shown;
//  - form read: the query of the main stream page (570, every channel) sent by the page through its bridge,
//    the parameter worker, the qt_* dispatch and devsim, back to the page's handlers; against kxwrap-cli's
//    query_param of the same page through the same dispatch alone (one process: its run with N queries less
//    its run with none, over N; N = 10 x the page's reads, at least 200; medians of three runs each way).
//  - PTZ linkage form: its page (814) opened in the started page, to its form shown; its answer carries the
//    device's 256 x 256 preset table beside the channels; against jsoncpp reading and writing compact the
//    same answer text alone (as the page's text passes the dispatch), in the same run.
// The view waits 500 ms after its menu is set up before it opens its first group: that wait is part of the
// first form's figure.
// The web engine's first start is measured once before the rounds. Prints each round, then the medians with their references beside them and the load average. Run it from a
// Release build under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/reltest/bench/web/kxweb_bench [--rounds N] [--reads N]
//       [--reference-only]
// --reads sets the form reads per round (default 20); --reference-only measures the two references alone.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/version.h>
#include <json/writer.h>

#include "BenchLoop.h"
#include "KXClientExtensions.h"
#include "devices/DeviceIteminfo.h"
#include "shell/KXExtensionTable.h"
#include "support/DevsimDevice.h"
#include "support/LiveModels.h"
#include "support/SdkTestLibraries.h"
#include "web/KXDeviceWebPage.h"
#include "widgets/CXmlLanguage.h"
#include "support/TestHome.h"

namespace {

using kxbench::Clock;
using kxbench::loadAverage;
using kxbench::median;
using kxbench::msSince;
using kxbench::runFor;
using kxbench::runUntil;

const char kPassword[] = "Bench-1";
constexpr int kChannels = 4;
constexpr int kPage = 570;
// The pages the encoding and recording forms read: the store holds each, every byte its own.
const int kStoredPages[] = {570, 571, 572, 519, 520, 585, 702, 814};
constexpr int kPtzPage = 814;
// The size of the page in its dialog, as the device table shows it in account-login mode.
const QSize kViewSize(964, 768);
// A form's first control in the content area: a form builds its controls once its read is answered.
// The reference page's stand-in is a channel selector.
const char kFormElement[] = "#content .cfg_form input, #content .cfg_form select, #content [id$=\"_channel\"]";

// Whether the frame or one of its frames shows a form's controls (the form's read answered).
bool formShown(QWebFrame *frame)
{
    static const QString script =
        QStringLiteral("(function () { var l = document.querySelectorAll('%1'); for (var i = 0; i < l.length; ++i) "
                       "{ if (l[i].offsetWidth > 0 && l[i].offsetHeight > 0) return true; } return false; })()")
            .arg(QLatin1String(kFormElement));
    if (frame->evaluateJavaScript(script).toBool())
        return true;
    const QList<QWebFrame *> children = frame->childFrames();
    return std::any_of(children.begin(), children.end(), formShown);
}

// Reference of the first form: a bare view loading the one page; ms, or -1 when it did not show.
double bareFirstForm()
{
    const Clock::time_point t0 = Clock::now();
    QWebView view;
    view.resize(kViewSize);
    view.show();
    view.load(QUrl(QStringLiteral("qrc:/bench/reference.html")));
    if (!runUntil([&] { return formShown(view.page()->mainFrame()); }))
        return -1;
    return msSince(t0);
}

// The object the page's scripts reach the client through: the one with the typed-message signal.
QObject *bridgeOf(QWidget *page)
{
    for (QObject *object : page->findChildren<QObject *>()) {
        if (object->metaObject()->indexOfSignal("sendToWebData(QString)") >= 0)
            return object;
    }
    return nullptr;
}

// Whether a typed message is the parameter answer of the page (5/0 with the channels' objects as its data, not
// a refusal's text).
// The parameter data of a typed message when it is page's answer (5/0), else null.
QJsonValue readAnswerOf(const QString &text, int page)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    QJsonValue data = message.value(QStringLiteral("Data"));
    if (data.isString())
        data = QJsonDocument::fromJson(data.toString().toUtf8()).object();
    const QJsonObject answer = data.toObject();
    if (message.value(QStringLiteral("MainType")).toInt() != 5 ||
        message.value(QStringLiteral("SubType")).toInt() != 0 || answer.value(QStringLiteral("Page")).toInt() != page)
        return QJsonValue();
    return answer.value(QStringLiteral("ParamData"));
}

// Whether the frame shows the PTZ linkage form filled from its read.
bool ptzFormShown(QWebFrame *frame)
{
    static const QString script = QStringLiteral(
        "(function () { var e = document.getElementById('AlarmPtz_ChnSwitch'); return !!(e && e.offsetWidth > 0); })()");
    return frame->evaluateJavaScript(script).toBool();
}

// ms jsoncpp takes to read text and write it compact again, the mean of rounds; -1 when it wrote nothing.
double jsoncppMs(const std::string &text, int rounds)
{
    Json::CharReaderBuilder readers;
    readers["allowComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(readers.newCharReader());
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    size_t written = 0;
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        Json::Value value;
        std::string errors;
        reader->parse(text.data(), text.data() + text.size(), &value, &errors);
        written += Json::writeString(writer, value).size();
    }
    const double ms = msSince(t0) / rounds;
    return written ? ms : -1;
}

bool isReadAnswer(const QString &text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    QJsonValue data = message.value(QStringLiteral("Data"));
    if (data.isString())
        data = QJsonDocument::fromJson(data.toString().toUtf8()).object();
    const QJsonObject answer = data.toObject();
    return message.value(QStringLiteral("MainType")).toInt() == 5 &&
           message.value(QStringLiteral("SubType")).toInt() == 0 &&
           answer.value(QStringLiteral("Page")).toInt() == kPage &&
           (answer.value(QStringLiteral("ParamData")).isArray() || answer.value(QStringLiteral("ParamData")).isObject());
}

struct Figures
{
    double firstForm = -1;
    std::vector<double> reads;
    double ptzForm = -1;
    std::string ptzAnswer; // the PTZ linkage page's answer text as the page got it
};

// The real page of the entry: started, its first form shown, then reads form reads. firstForm stays -1 when
// no form showed; reads stays empty when a read was not answered.
Figures realPage(DeviceIteminfo *entry, int reads)
{
    Figures f;
    const KXPageMaker maker = KXExtensionTable::instance().pageMaker(KXPage::RemoteSetting);
    const Clock::time_point t0 = Clock::now();
    std::unique_ptr<QWidget> page(maker(nullptr));
    auto *web = dynamic_cast<KXDeviceWebPage *>(page.get());
    auto *view = page->findChild<QWebView *>();
    if (!web || !view)
        return f;
    web->setDev(entry);
    web->startPage(0, QString(), QStringLiteral("ENU"));
    page->resize(kViewSize);
    page->show();
    if (!runUntil([&] { return formShown(view->page()->mainFrame()); }))
        return f;
    f.firstForm = msSince(t0);
    // The form's own read on load is answered before the measured ones start.
    runFor(1000);
    QObject *bridge = bridgeOf(page.get());
    if (!bridge)
        return f;
    QSignalSpy typed(bridge, SIGNAL(sendToWebData(QString)));
    const QString request =
        QStringLiteral("kxWebConext.recvMsgFromWeb(JSON.stringify({message: %1, data: '', type: 1000, "
                       "optType: 0}))")
            .arg(kPage);
    std::vector<double> measured;
    for (int i = 0; i < reads; ++i) {
        typed.clear();
        const Clock::time_point r0 = Clock::now();
        view->page()->mainFrame()->evaluateJavaScript(request);
        bool answered = false;
        while (!answered && (typed.count() > 0 || typed.wait(10000))) {
            while (!answered && !typed.isEmpty())
                answered = isReadAnswer(typed.takeFirst().at(0).toString());
        }
        if (!answered)
            return f;
        measured.push_back(msSince(r0));
    }
    f.reads = measured;

    typed.clear();
    const Clock::time_point p0 = Clock::now();
    view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("LoadChildConfigPage('alarm_ptz')"));
    if (runUntil([&] { return ptzFormShown(view->page()->mainFrame()); }))
        f.ptzForm = msSince(p0);
    for (const QList<QVariant> &message : typed) {
        const QJsonValue answer = readAnswerOf(message.at(0).toString(), kPtzPage);
        if (answer.isObject())
            f.ptzAnswer = QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    web->closeJsonHandle();
    return f;
}

// kxwrap-cli logged in to devsim, then queries queries of the page through the dispatch; its wall time in
// ms, or -1 when a line failed.
double cliRun(const kxtest::TestHome &folder, int port, int queries)
{
    QFile script(folder.filePath(QStringLiteral("queries.txt")));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    script.write("{\"call\":\"create_device\",\"vendor\":0,\"as\":\"d\"}\n");
    script.write(QStringLiteral("{\"call\":\"device_login\",\"device\":\"d\",\"vendor\":0,\"json\":{\"ip or id\":"
                                "\"127.0.0.1\",\"media port\":%1,\"user\":\"admin\"}}\n")
                     .arg(port)
                     .toUtf8());
    script.write("{\"wait\":\"status\",\"device\":\"d\",\"status\":\"success\"}\n");
    for (int i = 0; i < queries; ++i) {
        script.write(QStringLiteral("{\"call\":\"query_param\",\"device\":\"d\",\"vendor\":0,\"json\":"
                                    "{\"message\":%1,\"type\":1000}}\n")
                         .arg(kPage)
                         .toUtf8());
    }
    script.write("{\"call\":\"destroy_device\",\"device\":\"d\",\"vendor\":0}\n");
    script.close();
    QProcess cli;
    const Clock::time_point t0 = Clock::now();
    cli.start(QStringLiteral(KX_KXWRAP_CLI),
              {QStringLiteral("run"), script.fileName(), QStringLiteral("--password-file"),
               folder.filePath(QStringLiteral("password"))});
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        return -1;
    const double ms = msSince(t0);
    int answered = 0;
    for (const QByteArray &line : cli.readAllStandardOutput().split('\n')) {
        const QJsonObject answer = QJsonDocument::fromJson(line).object();
        answered += answer.value(QStringLiteral("call")).toString() == QLatin1String("query_param") &&
                    answer.value(QStringLiteral("code")).toInt(-1) == 0;
    }
    return answered == queries ? ms : -1;
}

bool seedStore(const kxdev_test::DevsimDevice &devsim)
{
    for (int number : kStoredPages) {
        const int code = QProcess::execute(
            QStringLiteral("python3"),
            {QStringLiteral(KX_SOURCE_DIR "/tools/devsim/params/paramstore.py"), QStringLiteral("seed"),
             devsim.path(QStringLiteral("store.json")), QString::number(number), QStringLiteral("--channels"),
             QString::number(kChannels)});
        if (code != 0)
            return false;
    }
    return true;
}

struct Row
{
    const char *name;
    std::vector<double> values;
};

void printRows(const std::vector<const Row *> &rows)
{
    std::printf("%-58s %10s %10s %10s\n", "figure", "median", "min", "max");
    for (const Row *r : rows) {
        if (r->values.empty()) {
            std::printf("%-58s %10s\n", r->name, "-");
            continue;
        }
        std::printf("%-58s %10.2f %10.2f %10.2f\n", r->name, median(r->values),
                    *std::min_element(r->values.begin(), r->values.end()),
                    *std::max_element(r->values.begin(), r->values.end()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: kxweb_bench [--rounds N] [--reads N] [--reference-only]\n";
    int rounds = 5;
    int reads = 20;
    bool referenceOnly = false;
    for (int i = 1; i < argc; ++i) {
        if ((!std::strcmp(argv[i], "--rounds") || !std::strcmp(argv[i], "--reads")) && i + 1 < argc) {
            const int n = std::atoi(argv[i + 1]);
            if (n < 1) {
                std::fprintf(stderr, "%s takes a number of at least 1\n%s", argv[i], usage);
                return 2;
            }
            (!std::strcmp(argv[i], "--rounds") ? rounds : reads) = n;
            ++i;
        } else if (!std::strcmp(argv[i], "--reference-only")) {
            referenceOnly = true;
        } else {
            std::fprintf(stderr, "%s%s", std::strcmp(argv[i], "--help") ? "unknown argument\n" : "", usage);
            return std::strcmp(argv[i], "--help") ? 2 : 0;
        }
    }

    const kxtest::TestHome folder(kxtest::TestHome::SettingsAndStatus);
    if (!folder.isValid())
        return 2;
    kxbench::showWarningsOnly();
    QApplication app(argc, argv);
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));

    kxdev_test::DevsimDevice devsim;
    devsim.password = QLatin1String(kPassword);
    QFile secret(folder.filePath(QStringLiteral("password")));
    if (!secret.open(QIODevice::WriteOnly) || secret.write(QByteArray(kPassword) + '\n') < 0)
        return 2;
    secret.close();
    if (!seedStore(devsim) || !devsim.startDevsim({"--channels", std::to_string(kChannels)})) {
        std::fprintf(stderr, "devsim did not start with a parameter store\n");
        return 1;
    }

    kxtest::SdkTestLibraries sdk;
    kxpreview_test::LiveModels models;
    DeviceIteminfo *entry = models.addDevsimDevice(QStringLiteral("devsim"), devsim);
    if (!referenceOnly) {
        registerClientExtensions(KXExtensionTable::instance());
        if (!KXExtensionTable::instance().hasPageMaker(KXPage::RemoteSetting)) {
            std::fprintf(stderr, "the client registers no device web page: measure with --reference-only\n");
            return 1;
        }
        if (!kxpreview_test::LiveModels::logIn(entry)) {
            std::fprintf(stderr, "the device entry did not log in to devsim\n");
            return 1;
        }
    }

    QFile reference(QStringLiteral(":/bench/reference.html"));
    std::printf("reference page: %lld bytes, as the pages read from the start to the first form\n",
                static_cast<long long>(reference.size()));
    // The engine's first start (its caches, fonts and JavaScript heap) is paid by whichever view comes first:
    // said apart, and left out of the rounds.
    std::printf("web engine's first start, a bare view to its page (ms): %.1f\n", bareFirstForm());
    std::printf("load average at the start: %s\n", loadAverage().c_str());
    Row pageFirst{"first form shown, page over devsim (ms)", {}},
        bareFirst{"  reference: bare QWebView, one qrc page (ms)", {}}, firstRatio{"  page / reference", {}},
        pageRead{"form read round trip, page (ms, median of a round)", {}},
        cliRead{"  reference: kxwrap-cli query_param alone (ms)", {}}, readRatio{"  page / reference", {}};
    Row ptzForm{"PTZ linkage form shown, its preset table read (ms)", {}},
        ptzJson{"  reference: jsoncpp reads and writes its answer (ms)", {}}, ptzRatio{"  page / reference", {}};
    size_t ptzBytes = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double bare = bareFirstForm();
        // A process start and login weigh far more than a query: many queries, and the medians of three runs
        // each way.
        const int cliQueries = std::max(reads * 10, 200);
        std::vector<double> none, all;
        for (int i = 0; i < 3; ++i) {
            none.push_back(cliRun(folder, devsim.port(), 0));
            all.push_back(cliRun(folder, devsim.port(), cliQueries));
        }
        const double cliNone = median(none);
        const double cliAll = median(all);
        if (bare < 0 || *std::min_element(none.begin(), none.end()) < 0 ||
            *std::min_element(all.begin(), all.end()) < 0) {
            std::fprintf(stderr, "round %d: a reference failed (bare view %.1f, kxwrap-cli %.1f / %.1f)\n", round,
                         bare, cliNone, cliAll);
            return 1;
        }
        const double cli = (cliAll - cliNone) / cliQueries;
        bareFirst.values.push_back(bare);
        cliRead.values.push_back(cli);
        if (referenceOnly) {
            std::printf("round %d: bare view %.1f ms; kxwrap-cli query %.2f ms\n", round, bare, cli);
            continue;
        }
        const Figures real = realPage(entry, reads);
        if (real.firstForm < 0 || real.reads.empty()) {
            std::fprintf(stderr, "round %d: the page %s\n", round,
                         real.firstForm < 0 ? "showed no form" : "did not answer a form read");
            return 1;
        }
        if (real.ptzForm < 0 || real.ptzAnswer.empty()) {
            std::fprintf(stderr, "round %d: the PTZ linkage form %s\n", round,
                         real.ptzForm < 0 ? "did not show" : "came without its answer");
            return 1;
        }
        const double json = jsoncppMs(real.ptzAnswer, 20);
        ptzBytes = real.ptzAnswer.size();
        ptzForm.values.push_back(real.ptzForm);
        ptzJson.values.push_back(json);
        ptzRatio.values.push_back(real.ptzForm / json);
        const double read = median(real.reads);
        pageFirst.values.push_back(real.firstForm);
        firstRatio.values.push_back(real.firstForm / bare);
        pageRead.values.push_back(read);
        readRatio.values.push_back(read / cli);
        std::printf("round %d: first form %.1f ms (bare view %.1f); form read %.2f ms (kxwrap-cli %.2f)\n", round,
                    real.firstForm, bare, read, cli);
    }
    std::printf("\n%d rounds, %d form reads each:\n", rounds, reads);
    printRows({&pageFirst, &bareFirst, &firstRatio, &pageRead, &cliRead, &readRatio, &ptzForm, &ptzJson, &ptzRatio});
    if (!referenceOnly)
        std::printf("PTZ linkage answer: %zu bytes of JSON; reference: jsoncpp %s\n", ptzBytes, JSONCPP_VERSION_STRING);
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
