<?php
// The user's name, only for a request that carries both the session's cookie and its token in the
// header X-Token; 401 for anything else. The name goes back in the bytes it came in (the program
// sends GBK), so the answer is GBK JSON, written by hand since json_encode takes UTF-8 only.
session_start();
$token = $_SERVER['HTTP_X_TOKEN'] ?? '';
if (!isset($_SESSION['token']) || !hash_equals($_SESSION['token'], $token)) {
    http_response_code(401);
    header('Content-Type: application/json; charset=utf-8');
    echo json_encode(['code' => 401, 'message' => 'not logged in']);
    exit;
}
header('Content-Type: application/json; charset=gbk');
echo '{"code":0,"data":{"name":"' . addcslashes($_SESSION['user'], "\"\\\0..\37") . '"}}';
