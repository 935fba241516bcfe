<?php
// The logged-in user's items: 401 without the session's cookie. The items are 1, 2, 3, or those
// of items.json beside this script when the test has changed the answer.
session_start();
header('Content-Type: application/json; charset=utf-8');
if (!isset($_SESSION['user'])) {
    http_response_code(401);
    echo json_encode(['code' => 401, 'msg' => 'not logged in']);
    exit;
}
$items = is_file(__DIR__ . '/items.json') ? json_decode(file_get_contents(__DIR__ . '/items.json')) : [1, 2, 3];
echo json_encode(['code' => 0, 'data' => ['owner' => $_SESSION['user'], 'items' => $items]], JSON_UNESCAPED_UNICODE);
