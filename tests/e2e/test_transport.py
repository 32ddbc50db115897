"""How requests travel: answers in chunks, a kept connection the service has closed, plain http to
this computer, directly and through a proxy."""
from fake_service import answer

ME = "/v1/me"


def chunked(*pieces):
    """A step that answers 200 with the pieces as the chunks of its body."""
    def write(req, handler):
        handler.send_response(200)
        handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        for piece in pieces:
            handler.wfile.write(b"%x;ext=1\r\n%s\r\n" % (len(piece), piece))
        handler.wfile.write(b"0\r\nX-Trailer: t\r\n\r\n")
    return write


def then_close(reply):
    """A step that answers with reply, then closes the connection without having said it would."""
    def write(req, handler):
        handler.close_connection = True
        return reply
    return write


def test_an_answer_in_chunks(cli, service):
    cli.sign_in()
    service.on("GET", ME, chunked(b'{"login": ', b'"al', b'ice"}'))
    r = cli.run("whoami")
    assert (r.code, r.out, r.err) == (0, "alice\n", "")


def test_a_kept_connection_the_service_closed_is_replaced(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", then_close(answer(200, {"slug": "shop"})))
    service.on("POST", "/v1/projects/shop/pause", answer(200, {"paused": True}))
    r = cli.run("pause", "shop")
    assert (r.code, r.out, r.err) == (0, "✓ Paused shop. Resume it with: brontavel resume shop\n", "")
    get, post = service.sent()
    assert (get.method, post.method) == ("GET", "POST") and get.port != post.port


def test_plain_http_to_this_computer_is_spoken(cli, plain_service):
    cli.sign_in()
    plain_service.on("GET", ME, json_body={"login": "alice"})
    r = cli.run("whoami", env={"BRONTAVEL_API": plain_service.url})
    assert (r.code, r.out, r.err) == (0, "alice\n", "")
    assert plain_service.sent()[0].headers["authorization"] == "Bearer tok-123"


def test_plain_http_follows_the_proxy_the_environment_names(cli, plain_service):
    cli.sign_in()
    # Nothing listens on port 9: the answer can only come through the proxy, which is asked for the
    # whole address (WinHTTP under Wine asks for the path alone).
    for target in ("http://127.0.0.1:9/v1/me", ME):
        plain_service.on("GET", target, json_body={"login": "proxied"})
    r = cli.run("whoami", env={"BRONTAVEL_API": "http://127.0.0.1:9", "http_proxy": plain_service.url})
    assert (r.code, r.out, r.err) == (0, "proxied\n", "")
    assert plain_service.sent()[0].headers["host"] == "127.0.0.1:9"
