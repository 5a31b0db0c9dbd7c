#!/usr/bin/env bash
# The real pages in the real engine: the error hooks log through js_log, the content security
# policy refuses foreign scripts and requests, unknown commands are refused in plain text.
source "$(dirname "$0")/lib.sh"

start_app
wait_for 20 log_has "[js:main] pencere yüklendi: #main" || fail "the main page did not load"

probe main "document.addEventListener('securitypolicyviolation',(e)=>($JS_LOG)('probe csp: '+e.violatedDirective+' '+e.blockedURI));const s=document.createElement('script');s.src='http://127.0.0.1:9/foreign.js';document.head.appendChild(s);fetch('http://127.0.0.1:9/data').then(()=>($JS_LOG)('probe fetch: allowed'),()=>($JS_LOG)('probe fetch: refused'));"
wait_for 10 log_has "probe csp: script-src-elem http://127.0.0.1:9/foreign.js" || fail "a foreign script was not refused"
wait_for 10 log_has "probe csp: connect-src http://127.0.0.1:9/data" || fail "a foreign request was not refused"
[[ $(probe_answer fetch) == refused ]] || fail "a foreign request went out"

probe main "setTimeout(()=>{throw new Error('probe-uncaught')},0);Promise.reject(new Error('probe-rejected'));"
wait_for 10 log_has "[ERROR][zevrik_desktop_lib] [js:main] Error: probe-uncaught @ " || fail "an uncaught error was not logged"
wait_for 10 log_has "[ERROR][zevrik_desktop_lib] [js:main] unhandledrejection: Error: probe-rejected" || fail "a rejection was not logged"

page_call main unknown no_such_command
[[ $(probe_answer unknown) == '400 "command no_such_command not found"' ]] || fail "unknown command: $(probe_answer unknown)"
page_call main ci JS_LOG '{level:"info",message:"x"}'
[[ $(probe_answer ci) == '400 "command JS_LOG not found"' ]] || fail "names are matched case-sensitively"
page_call main badindex overlay_info '{index:-1}'
[[ $(probe_answer badindex) == '400 "invalid args `index` for command `overlay_info`'* ]] || fail "bad index: $(probe_answer badindex)"
page_call main acl 'plugin:clipboard|read_text'
[[ $(probe_answer acl) == '400 "Command plugin:clipboard|read_text not allowed by ACL"' ]] || fail "acl: $(probe_answer acl)"
page_call main opener 'plugin:opener|open_url' '{url:"file:///etc/passwd"}'
[[ $(probe_answer opener) == '400 "Not allowed to open url file:///etc/passwd"' ]] || fail "opener: $(probe_answer opener)"
echo "page_policy: ok"
