// Every caption, list item, message and address of the program, in one place.
// The narrow literals are compiled to GBK.
#pragma once

#ifndef LOLRANK_RANK_SERVICE_HOST
#define LOLRANK_RANK_SERVICE_HOST "rank.example.net"
#endif

namespace constants {

// Addresses. The home page's host also ends the window caption.
inline constexpr char kHomePage[] = "www.example.com";
inline constexpr char kPartnerSite[] = "www.example.org";
// clang-format off
inline constexpr char kContactLink[] = "tencent://QQInterLive/?Cmd=2&Uin=" "123456789";
// clang-format on

// The rank service: host (set at build time, may carry ":port") and path.
inline constexpr char kRankServiceHost[] = LOLRANK_RANK_SERVICE_HOST;
inline constexpr char kRankServicePath[] = "/rank/rank.php";

// Window.
inline constexpr char kCaptionPrefix[] = "【Zantorel】英雄联盟隐藏分查询 ";
inline constexpr int kVisualStyleScheme = 2;

// Start-up failures.
inline constexpr char kOutOfMemory[] = "内存不足，程序无法继续运行。";
inline constexpr char kWindowNotCreated[] = "无法创建程序窗口。";
// A click handler failed.
inline constexpr char kHandlerFailed[] = "程序内部出错，这次操作没有完成。";

// Messages of the link buttons.
inline constexpr char kWiseChoice[] = "明智之选！";
inline constexpr char kSlogan[] = "只做有质量的教程和软件。只分享有取有意义的文章！";

// The rank query's message box.
inline constexpr char kRankCaption[] = "英雄联盟隐藏分查询";
inline constexpr char kPlayerLabel[] = "游戏ID：";
inline constexpr char kServiceUnreachable[] = "无法连接到查询服务器，请稍后再试。";
inline constexpr char kReplyTooLarge[] = "查询服务器的回复过大，已停止读取。";
inline constexpr char kServiceTooSlow[] = "查询服务器没有及时回复，请稍后再试。";
inline constexpr char kServiceNotFound[] = "找不到查询服务器，请检查网络后再试。";
// The status code goes between the two halves: "查询服务器出错（HTTP 503），请稍后再试。"
inline constexpr char kServiceFailedBefore[] = "查询服务器出错（HTTP ";
inline constexpr char kServiceFailedAfter[] = "），请稍后再试。";
inline constexpr char kReplyIncomplete[] = "查询服务器的回复不完整，请稍后再试。";
inline constexpr char kQueryCancelled[] = "查询已取消。";
// Marks a value cut short for the box.
inline constexpr char kCutMark[] = "…";

// The command line, lolrank-cli. Its option and argument words stay ASCII.
inline constexpr char kCliName[] = "lolrank-cli";
// How many names are asked at once unless --jobs says otherwise (as many as
// a browser opens connections to one host), and the most it may say.
inline constexpr int kCliDefaultJobs = 6;
inline constexpr int kCliMaxJobs = 16;
// The longest --timeout: an hour for one name is already more than any
// service takes that answers at all.
inline constexpr int kCliMaxTimeoutSeconds = 3600;
inline constexpr char kCliServiceVariable[] = "LOLRANK_SERVICE";
inline constexpr char kCliUsage[] =
    "用法：lolrank-cli [选项] REGION NAME...\n"
    "      lolrank-cli [选项] REGION -\n"
    "      lolrank-cli regions [--format text|json|csv]\n"
    "      lolrank-cli -h | --help | -V | --version\n";
// The help: a first line, the usage, then this; %s is the default service,
// %t the default time-out in seconds.
inline constexpr char kCliTitle[] = "lolrank-cli：英雄联盟隐藏分查询的命令行版，与窗口版发出相同的请求。\n\n";
inline constexpr char kCliHelpBody[] =
    "\n"
    "REGION   大区：编号 1-26、完整名称（\"艾欧尼亚 电信一\"）、地区名（艾欧尼亚）\n"
    "         或网络名（电信一）；lolrank-cli regions 列出全部大区。\n"
    "NAME     游戏ID，可以有多个；只写 - 时从标准输入读取，每行一个，读到一行就查询一个。\n"
    "\n"
    "选项：\n"
    "--service HOST[:PORT]   查询服务器；没有此选项时取环境变量 LOLRANK_SERVICE，都没有时为 %s\n"
    "--format text           与窗口的结果框相同的六行，每个游戏ID后空一行（默认）\n"
    "--format json           每个游戏ID一行 JSON（JSON Lines）\n"
    "--format csv            带表头的 CSV（RFC 4180）\n"
    "--excel                 仅用于 CSV：开头加 UTF-8 BOM，以 = + - @、制表符或回车开头的格子前加 '，\n"
    "                        供 Excel 直接打开\n"
    "--jobs N                同时查询的游戏ID个数，1-16，默认 6；结果仍按游戏ID的顺序输出\n"
    "--timeout SECONDS       每个游戏ID的整个查询最多等待的秒数，可带小数（如 0.5），最多 3600，默认 %t\n"
    "--fail-fast             第一个游戏ID因服务器失败（unreachable、timeout、http_status）后不再开始\n"
    "                        新的查询，已开始的照常完成并输出\n"
    "--proxy HOST:PORT       经 HTTP 代理发送；没有此选项时取非空的环境变量 http_proxy 或 HTTP_PROXY\n"
    "                        （查询服务器在 no_proxy 或 NO_PROXY 中时不用）\n"
    "--quiet                 不在标准错误上显示进度\n"
    "-h, --help              显示本帮助\n"
    "-V, --version           显示版本\n"
    "--                      其后的参数都是游戏ID，即使以 - 开头\n"
    "\n"
    "结果写到标准输出，错误和进度写到标准错误。\n"
    "退出码：0 每个游戏ID都查到了回复；3 至少一个无法连接服务器、服务器没有及时回复、出错或回复不完整；\n"
    "2 用法错误；1 其他错误（如游戏ID含有 GBK 无法表示的字符、回复过大）；130 被 Ctrl+C 中断。\n"
    "标准输出的读取方先结束时（如 | head）静默结束：不再开始新的查询，不再输出；\n"
    "退出码只看已输出的游戏ID（都查到了回复时为 0）。\n";
inline constexpr char kCliUnknownOption[] = "未知的选项：";
inline constexpr char kCliMissingValue[] = "选项缺少值：";
inline constexpr char kCliBadFormat[] = "--format 只能是 text、json 或 csv，而不是：";
inline constexpr char kCliBadService[] = "--service 应为 HOST 或 HOST:PORT（端口 1-65535），而不是：";
inline constexpr char kCliBadServiceVariable[] =
    "环境变量 LOLRANK_SERVICE 应为 HOST 或 HOST:PORT（端口 1-65535），而不是：";
inline constexpr char kCliBadJobs[] = "--jobs 应为 1 到 16 的整数，而不是：";
inline constexpr char kCliBadTimeout[] = "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：";
inline constexpr char kCliBadProxy[] = "--proxy 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），而不是：";
// The variable's name goes between the two halves.
inline constexpr char kCliBadProxyVariableBefore[] = "环境变量 ";
inline constexpr char kCliBadProxyVariableAfter[] = " 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），而不是：";
inline constexpr char kCliExcelNeedsCsv[] = "--excel 只能与 --format csv 同用。";
inline constexpr char kCliMissingRegion[] = "缺少大区和游戏ID。";
inline constexpr char kCliMissingName[] = "缺少游戏ID。";
inline constexpr char kCliLoneDash[] = "- 表示从标准输入读取游戏ID，不能与其他游戏ID同用。";
inline constexpr char kCliUnknownRegion[] = "未知的大区：";
inline constexpr char kCliRegionsAccepted[] = "大区可以写成编号、完整名称、地区名或网络名：";
inline constexpr char kCliInputUnreadable[] = "无法读取标准输入。";
inline constexpr char kCliNameNotGbk[] = "游戏ID中有 GBK 无法表示的字符，没有查询。";

struct RankField {
  const char* marker;  // the header cell; CR LF follows it in the reply
  const char* label;   // its line in the message
};
inline constexpr RankField kRankFields[] = {
    {"<td>段位</td>", "段位 ："},        {"<td>隐藏分</td>", "隐藏分："},     {"<td>排位胜场</td>", "排位胜场："},
    {"<td>排位胜率</td>", "排位胜率："}, {"<td>最近登录</td>", "最近登录："},
};

// The 26 server regions, in list order: region name, a space, network label
// (item 20 has no space).
inline constexpr const char* kRegions[] = {
    "艾欧尼亚 电信一",   "比尔吉沃特 网通一", "祖安 电信二",       "诺克萨斯 电信三",   "德玛西亚 网通二",
    "班德尔城 电信四",   "皮尔特沃夫 电信五", "战争学院 电信六",   "弗雷尔卓德 网通三", "巨神峰 电信七",
    "雷瑟守备 电信八",   "无畏先锋 网通四",   "裁决之地 电信九",   "黑色玫瑰 电信十",   "暗影岛 电信十一",
    "钢铁烈阳 电信十二", "恕瑞玛 网通五",     "均衡教派 电信十三", "水晶之痕 电信十四", "教育网专区",
    "影流 电信十五",     "守望之海 电信十六", "扭曲丛林 网通六",   "征服之海 电信十七", "卡拉曼达 电信十八",
    "皮城警备 电信十九",
};

}  // namespace constants
