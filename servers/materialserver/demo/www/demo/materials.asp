<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// The materials of the library, 20 a page. The login form posts here: the visitor logs in through
// Pelloq.connection (the component sends the visitor's own address along) and the session keeps
// the link number the database server handed out, never the password; the paging links carry only
// the page number. The login ends with the session: a new login, Session.Abandon and the session's
// idle end all log it out, so logging in again does not use up the account's logins. The table is
// read through Pelloq.recordset, and every value from the database goes through
// Server.HTMLEncode.
var kPageSize = 20;
var host = Application("DatabaseServer");
var conn = Server.CreateObject("Pelloq.connection");
var user, link, pageNumber = 1;
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  user = Request.Form("user") || "";
  if (user == "") Response.Redirect("/demo/login.asp");
  // A new login gets a new session id: an id planted in the browser before it is worth nothing.
  // Abandoning first logs out the login the session held, before the new one counts.
  Session.Abandon();
  link = conn.Login(host, user, Request.Form("password") || "");
  if (link < 0) {
    // The component's own page, with the message for the refusal.
    Response.Write(conn.ErrorMessage(link));
    Response.End();
  }
  Session("user") = user;
  Session("link") = link;
  Session.OnEnd("Pelloq.connection", "LogoutLink", host, link);
} else {
  user = Session("user");
  link = Session("link");
  // No login in this visitor's session (never made, or forgotten after 20 idle minutes).
  if (typeof link != "number") Response.Redirect("/demo/login.asp");
  pageNumber = parseInt(Request.QueryString("page") || "1", 10);
  if (!(pageNumber >= 1)) pageNumber = 1;
}
Response.AddHeader("Cache-Control", "no-store");

function Html(text) { return Server.HTMLEncode(text); }
function QuoteName(name) { return '"' + String(name).replace(/"/g, '""') + '"'; }

var libraryName = "", tableName = "", recordCount = 0, rows = [], failure = 0;
if (conn.GetLibCount(host) > 0 && conn.GetLibInfo(0) >= 0) {
  libraryName = conn.GetLibInfoValue("libname");
  tableName = conn.GetLibInfoValue("tableName");
  var rs = Server.CreateObject("Pelloq.recordset");
  recordCount = rs.Execute(host, link,
      "select id, title, subject, kind, file, size from " + QuoteName(tableName) + " order by id");
  if (recordCount < 0) {
    failure = recordCount;
  } else {
    pageNumber = Math.min(pageNumber, Math.max(1, Math.ceil(recordCount / kPageSize)));
    var queryId = rs.QueryID;
    var got = rs.ReadBulkRecord((pageNumber - 1) * kPageSize, kPageSize, "0,1,2,3,4,5", queryId);
    if (got < 0 && recordCount > 0) failure = got;
    for (var row = 0; row < got; row++) {
      var record = [];
      for (var column = 0; column < 6; column++)
        record.push(rs.ReadBulkRecordFieldValue(column, row));
      rows.push(record);
    }
    rs.CloseBulkRecord();
    rs.CloseQueryID(queryId);
  }
}
if (failure < 0) {
  // The login is gone on the database server (idle too long, or ended): log in again.
  Session.Abandon();
  Response.Write(conn.ErrorMessage(failure));
  Response.End();
}
var pageCount = Math.max(1, Math.ceil(recordCount / kPageSize));

function PageLink(number, label) {
  return '<a class="page" href="/demo/materials.asp?page=' + number + '">' + label + '</a>';
}
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=GBK">
<title><%= Html(libraryName) %> - 素材列表</title>
<style>
body { font-family: sans-serif; background: #f4f7f2; margin: 2em; }
table { border-collapse: collapse; background: #fff; }
th, td { border: 1px solid #9ab89a; padding: .3em .8em; text-align: left; }
th { background: #dfeadb; }
a.page { margin-right: 1em; }
</style>
</head>
<body>
<h1><%= Html(libraryName) %></h1>
<p>用户 <b><%= Html(user) %></b>（来自 <%= Html(Request.ServerVariables("REMOTE_ADDR")) %>），
表 <%= Html(tableName) %>，共 <%= recordCount %> 条素材，第 <%= pageNumber %> / <%= pageCount %> 页。</p>
<table>
<tr><th>编号</th><th>标题</th><th>学科</th><th>类型</th><th>大小</th></tr>
<% for (var i = 0; i < rows.length; i++) {
     var r = rows[i];
     var file = r[4].replace(/\\/g, "/");
     var href = "/demo/material.asp?file=" + Server.URLEncode(file) + "&title=" + Server.URLEncode(r[1]); %>
<tr><td><%= Html(r[0]) %></td><td><a href="<%= Html(href) %>"><%= Html(r[1]) %></a></td><td><%= Html(r[2]) %></td><td><%= Html(r[3]) %></td><td><%= Html(r[5]) %></td></tr>
<% } %>
</table>
<p>
<% if (pageNumber > 1) Response.Write(PageLink(pageNumber - 1, "上一页"));
   if (pageNumber < pageCount) Response.Write(PageLink(pageNumber + 1, "下一页")); %>
<a href="/demo/login.asp?user=<%= Server.URLEncode(user) %>">重新登录</a>
</p>
</body>
</html>
