<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// The demo's login form. The page is stored in GBK (code page 936), so the browser posts the
// fields in GBK too.
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=GBK">
<title>教学素材库 - 登录</title>
<style>
body { font-family: sans-serif; background: #f4f7f2; margin: 2em; }
form { background: #fff; border: 1px solid #9ab89a; padding: 1em 1.5em; width: 22em; }
label { display: block; margin: .6em 0 .2em; }
</style>
</head>
<body>
<h1>教学素材库</h1>
<p>数据库服务器：<%= Server.HTMLEncode(Application("DatabaseServer")) %></p>
<form method="post" action="/demo/materials.asp" autocomplete="off">
<label for="user">用户名</label>
<input id="user" name="user" maxlength="16" value="<%= Server.HTMLEncode(Request.QueryString("user") || "") %>">
<label for="password">密码</label>
<input id="password" name="password" type="password" maxlength="8">
<p><input type="submit" value="登录"></p>
</form>
<p><a href="/">素材库服务器首页</a></p>
</body>
</html>
