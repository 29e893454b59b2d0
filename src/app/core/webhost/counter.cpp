#include "app/core/webhost/internal.h"
#include "app/core/webhost/webhost.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace app::core::webhost {

using detail::join;

namespace {

// The counter script. It keeps one count and the time of the last counted
// visit per page, nothing about the visitor. Only the page names the site
// gives out (24 lower-case hexadecimal characters, nothing after them, and
// named in the last publish's list of pages) are written, nothing while no
// list is there, and no more than MAX_COUNTED_PAGES of them, so that strangers
// cannot grow the file without bound. A peek counts nothing, but on a listed
// page it takes the same lock and rewrites the file, adding the page with no
// visit; on any other name it only reads. Every publish on a host that runs
// PHP sends the script again with the list.
const char* const COUNTER_TEMPLATE = R"PHP(<?php
// شمارنده بازدید ولکورین. فقط یک عدد برای هر صفحه نگه می‌دارد.
// هیچ اطلاعاتی از بازدیدکننده (آی‌پی، مرورگر، کد ملی) ذخیره نمی‌شود.
header('Content-Type: application/json; charset=utf-8');
header('Access-Control-Allow-Origin: *');
$file = __DIR__ . '/__HITS__';
$page = (isset($_GET['p']) && is_string($_GET['p'])) ? $_GET['p'] : '';
if (!preg_match('/\A[0-9a-f]{24}\z/', $page)) {
    echo '{"ok":false}';
    exit;
}
$peek = isset($_GET['peek']) && is_string($_GET['peek']) && $_GET['peek'] !== '' && $_GET['peek'] !== '0';
$pages = @include __DIR__ . '/__PAGES__';
if (!is_array($pages) || !in_array($page, $pages, true)) {
    if (!$peek) {
        echo '{"ok":false}';
        exit;
    }
    $count = 0;
    $fh = @fopen($file, 'r');
    if ($fh) {
        flock($fh, LOCK_SH);
        $data = json_decode(stream_get_contents($fh), true);
        flock($fh, LOCK_UN);
        fclose($fh);
        if (is_array($data) && isset($data[$page]) && is_array($data[$page]) && isset($data[$page]['count'])) {
            $count = intval($data[$page]['count']);
        }
    }
    echo json_encode(array('ok' => true, 'count' => $count));
    exit;
}
$fh = @fopen($file, 'c+');
if (!$fh) {
    echo '{"ok":false}';
    exit;
}
flock($fh, LOCK_EX);
$text = stream_get_contents($fh);
$data = ($text === '' || $text === false) ? array() : json_decode($text, true);
if (!is_array($data)) {
    $data = array();
}
if (!isset($data[$page]) || !is_array($data[$page])) {
    if (count($data) >= __MAX_PAGES__) {
        flock($fh, LOCK_UN);
        fclose($fh);
        echo $peek ? '{"ok":true,"count":0}' : '{"ok":false}';
        exit;
    }
    $data[$page] = array('count' => 0, 'last' => '');
}
$count = intval(isset($data[$page]['count']) ? $data[$page]['count'] : 0);
if (!$peek) {
    $count += 1;
    $data[$page]['count'] = $count;
    $data[$page]['last'] = date('Y-m-d H:i');
}
ftruncate($fh, 0);
rewind($fh);
fwrite($fh, json_encode($data, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES));
fflush($fh);
flock($fh, LOCK_UN);
fclose($fh);
echo json_encode(array('ok' => true, 'count' => $count));
)PHP";

}  // namespace

QString PROBE_PHP()
{
    return QStringLiteral("<?php echo '") + PROBE_TOKEN + QStringLiteral("';");
}

const QString& COUNTER_PHP()
{
    static const QString script = QString::fromUtf8(COUNTER_TEMPLATE)
                                      .replace(QStringLiteral("__HITS__"), HITS_FILE)
                                      .replace(QStringLiteral("__PAGES__"), PAGES_FILE)
                                      .replace(QStringLiteral("__MAX_PAGES__"), QString::number(MAX_COUNTED_PAGES));
    return script;
}

bool check_php(const WebHost& cfg, const std::function<bool()>& stop)
{
    const ConnectionPtr ftp = connect(cfg, 30, stop);
    const detail::Quitter quitter(*ftp);
    const QString root = cfg.remote_root();
    _ensure_dir(*ftp, root);
    const QString probe = join(root, PROBE_PHP_NAME);
    // The probe goes however the check ends, after a stop too: the deletion
    // takes the stop only as the end of its own few seconds.
    const auto remove_probe = [&] {
        ftp->set_stop(detail::clean_up_stop(stop));
        try {
            ftp->dele(probe);
        } catch (const FtpError&) {
        }
    };
    bool runs = false;
    try {
        _put_text(*ftp, probe, PROBE_PHP());
        const FetchResult read = _fetch(cfg.url_of({PROBE_PHP_NAME}), 12, 4096, stop);
        const QString body = QString::fromUtf8(read.body);
        runs = read.status == 200 && body.contains(PROBE_TOKEN) && !body.contains(QLatin1String("<?php"));
    } catch (const std::invalid_argument&) {
        runs = false;
    } catch (...) {
        // A STOR cut on the way may have left part of the probe.
        remove_probe();
        throw;
    }
    remove_probe();
    if (stop && stop())
        throw FtpError(FtpError::Kind::Stopped, 0, QStringLiteral("the PHP check was stopped"));
    return runs;
}

bool install_counter(const WebHost& cfg, const std::function<bool()>& stop)
{
    if (!check_php(cfg, stop))
        return false;
    const ConnectionPtr ftp = connect(cfg, 30, stop);
    const detail::Quitter quitter(*ftp);
    const QString root = cfg.remote_root();
    _ensure_dir(*ftp, root);
    _put_text(*ftp, join(root, COUNTER_NAME), COUNTER_PHP());
    return true;
}

QVariantMap fetch_hits(const WebHost& cfg, const std::function<bool()>& stop)
{
    try {
        const FetchResult read = _fetch(cfg.url_of({HITS_FILE}), 12, 2000000, stop);
        if (read.status != 200)
            return {};
        const QJsonDocument doc = QJsonDocument::fromJson(QString::fromUtf8(read.body).toUtf8());
        return doc.isObject() ? doc.object().toVariantMap() : QVariantMap{};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace app::core::webhost
