<?php
// Logs a user in: the password must be the user's, and a PHP session (its cookie with the answer)
// remembers the user. The answer's code is 0, or the number in code.txt beside this script when the
// test has changed the answer.
$passwords = ['alice' => 'a1', 'bob' => 'b2', 'carol' => 'c3'];
$user = $_POST['user'] ?? '';
header('Content-Type: application/json; charset=utf-8');
if (!isset($passwords[$user]) || ($_POST['pass'] ?? '') !== $passwords[$user]) {
    echo json_encode(['code' => 1, 'msg' => '密码错误'], JSON_UNESCAPED_UNICODE);
    exit;
}
session_start();
$_SESSION['user'] = $user;
$code = is_file(__DIR__ . '/code.txt') ? (int) file_get_contents(__DIR__ . '/code.txt') : 0;
echo json_encode(['code' => $code, 'msg' => '登录成功', 'data' => ['user' => $user]], JSON_UNESCAPED_UNICODE);
