<?php
// The router of TPhpServer: prints what PHP's own form parser made of the request, every name,
// value, file name and file content as hex, one line each, in the order PHP lists them.
header('Content-Type: text/plain');
foreach ($_GET as $name => $value) {
    echo 'get ', bin2hex((string) $name), ' ', bin2hex($value), "\n";
}
foreach ($_POST as $name => $value) {
    echo 'post ', bin2hex((string) $name), ' ', bin2hex($value), "\n";
}
foreach ($_FILES as $field => $file) {
    $content = $file['error'] === UPLOAD_ERR_OK ? file_get_contents($file['tmp_name']) : '';
    echo 'file ', bin2hex((string) $field), ' ', bin2hex($file['name']), ' ', $file['error'], ' ', bin2hex($content), "\n";
}
