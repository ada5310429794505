<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// One material: the viewer control shows the package inside the page, and the web view of the
// package is one link away. Only packages under /materials/ of this server are shown.
var file = String(Request.QueryString("file") || "").replace(/\\/g, "/");
var title = Request.QueryString("title") || file;
var known = /^\/materials\/[A-Za-z0-9_.-]+\.pkg$/i.test(file) && file.indexOf("..") < 0;
var port = Request.ServerVariables("SERVER_PORT");
var packageUrl = "http://" + Request.ServerVariables("SERVER_NAME") + (port == "80" ? "" : ":" + port) + file;
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=GBK">
<title><%= Server.HTMLEncode(title) %></title>
<style>body { font-family: sans-serif; background: #f4f7f2; margin: 2em; }</style>
</head>
<body>
<h1><%= Server.HTMLEncode(title) %></h1>
<% if (!known) { %>
<p>没有这个素材。</p>
<% } else { %>
<p>素材包：<a href="<%= Server.HTMLEncode(file) %>"><%= Server.HTMLEncode(packageUrl) %></a>
 · <a href="/view<%= Server.HTMLEncode(file) %>">网页浏览</a></p>
<object classid="clsid:D347109D-04FD-40F5-8667-9034C6ADB11B" width="100%" height="480">
<param name="PkgFileName" value="<%= Server.HTMLEncode(packageUrl) %>">
<p>这里显示素材浏览控件；浏览器没有这个控件时，请用 <a href="/view<%= Server.HTMLEncode(file) %>">网页浏览</a>。</p>
</object>
<% } %>
<p><a href="javascript:history.back()">返回列表</a></p>
</body>
</html>
