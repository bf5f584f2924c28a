#!/usr/bin/python3
"""kvelmar-web in headless chromium: sign-in, fleet, device, plot, billing .xlsx,
escaping, pages without a session, slowed sign-in; the billing .xlsx and kvelmar-batch's
report .xlsx as LibreOffice reads them. Every wait waits for a state with
a deadline. Exit 0 when every case holds, 1 otherwise, 77 without a browser."""
import argparse, csv, os, pathlib, re, signal, ssl, subprocess, sys, time, urllib.request, zipfile
import xml.etree.ElementTree as ET

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    sys.exit(77)

DEADLINE = 60
STARTED = time.monotonic()
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what + " (%.1f s)" % (time.monotonic() - STARTED), flush=True)
    if not ok:
        failures.append(what)


def start_server(args):
    os.makedirs(args.dir, exist_ok=True)
    users = os.path.join(args.dir, "users")
    subprocess.run([args.web, "user", "add", "alice", "--users", users], input=b"correct horse\n", check=True)
    cert, key = os.path.join(args.dir, "cert.pem"), os.path.join(args.dir, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost"],
                   check=True, capture_output=True)
    server = subprocess.Popen([args.web, "--history", args.history, "--users", users, "--listen", "127.0.0.1:0",
                               "--cert", cert, "--key", key], stdout=subprocess.PIPE)
    line = server.stdout.readline().decode()
    port = re.search(r":(\d+),", line)
    if not port:
        server.kill()
        sys.exit("kvelmar-web did not start: " + line)
    return server, "https://localhost:" + port.group(1)


def cells(driver, selector):
    """Texts of the cells of each row the selector finds, in one round trip."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0])).map(function (tr) {"
        " return Array.from(tr.querySelectorAll('td')).map(function (td) { return td.innerText.trim(); }); });",
        selector)


def wait(driver, condition, what):
    try:
        return WebDriverWait(driver, DEADLINE).until(condition)
    except Exception:
        check(False, "waited for " + what)
        return None


def sign_in(driver, base, password):
    driver.get(base + "/signin")
    driver.find_element(By.NAME, "user").send_keys("alice")
    driver.find_element(By.NAME, "password").send_keys(password)
    old = driver.find_element(By.TAG_NAME, "html")
    driver.find_element(By.ID, "signin").click()
    wait(driver, lambda d: old.id != d.find_element(By.TAG_NAME, "html").id, "the page after sign-in")


def fetch(url, cookie):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    request = urllib.request.Request(url, headers={"Cookie": cookie})
    with urllib.request.urlopen(request, context=context, timeout=DEADLINE) as reply:
        return reply.read()


def xlsx_rows(data):
    """Cells of the first sheet by row, numbers as floats, shared strings as text."""
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(data) as book:
        strings = []
        if "xl/sharedStrings.xml" in book.namelist():
            for si in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", ns):
                strings.append("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])))
        sheet = ET.fromstring(book.read("xl/worksheets/sheet1.xml"))
        rows = []
        for row in sheet.find("m:sheetData", ns).findall("m:row", ns):
            cells = {}
            for c in row.findall("m:c", ns):
                col = re.match(r"[A-Z]+", c.get("r")).group(0)
                v = c.find("m:v", ns)
                if v is None:
                    continue
                cells[col] = strings[int(v.text)] if c.get("t") == "s" else float(v.text)
            rows.append(cells)
        frozen = sheet.find(".//m:pane", ns)
        return rows, frozen is not None and frozen.get("state") == "frozen"


def soffice_csv(paths, workdir):
    """Each sheet as LibreOffice reads it, saved as UTF-8 CSV with the cells as it shows
    them. A private profile, so that runs side by side do not share one; killed with all
    its processes after the deadline."""
    outdir = os.path.join(workdir, "soffice-csv")
    profile = pathlib.Path(workdir, "soffice-profile").resolve().as_uri()
    command = ["/usr/bin/soffice", "--headless", "--norestore", "-env:UserInstallation=" + profile,
               "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", outdir] + paths
    office = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        output = office.communicate(timeout=180)[0]
    except subprocess.TimeoutExpired:
        os.killpg(office.pid, signal.SIGKILL)
        office.wait()
        check(False, "LibreOffice converted the sheets within 180 s")
        return [[] for _ in paths]
    sheets = []
    for path in paths:
        name = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".csv")
        if not os.path.exists(name):
            check(False, "LibreOffice read %s: %s" % (path, output.decode(errors="replace")))
            sheets.append([])
            continue
        with open(name, encoding="utf-8") as f:
            sheets.append(list(csv.reader(f)))
    return sheets


def column_letters(n):
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def main():
    parser = argparse.ArgumentParser()
    for name in ("web", "history", "dir", "serial", "from", "to", "csv", "xlsx", "month", "screenshots"):
        parser.add_argument("--" + name)
    args = parser.parse_args()
    server, base = start_server(args)
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--ignore-certificate-errors", "--window-size=1366,768"):
        options.add_argument(flag)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        # Without a session every page goes to sign-in.
        for path in ("/fleet", "/runs", "/billing", "/device?serial=" + args.serial, "/billing.xlsx"):
            driver.get(base + path)
            check(driver.current_url.endswith("/signin"), path + " without a session goes to sign-in")

        sign_in(driver, base, "correct horse")
        check(driver.current_url.endswith("/fleet"), "signed in, the fleet page is shown")
        rows = cells(driver, "#fleet tbody tr")
        classes = driver.execute_script(
            "return Array.from(document.querySelectorAll('#fleet tbody tr')).map(function (tr) { return tr.className; });")
        by_device = {r[1]: c for r, c in zip(rows, classes)}
        check(set(by_device) == {"Вход", "<script>alert(1)</script>", "Резерв"},
              "the fleet lists every device: %s" % sorted(by_device))
        for name, status in (("Вход", "ok"), ("<script>alert(1)</script>", "ok"), ("Резерв", "failed")):
            check(by_device.get(name) == status, "%s is %s" % (name, status))
        check(all(r[0] == "Котельная & Ко" for r in rows),
              "the node's name with an ampersand shows as typed")
        try:
            driver.switch_to.alert
            check(False, "a device named <script> ran as script")
        except NoAlertPresentException:
            check(True, "a device named <script> shows as text")
        check("count-failed" in driver.page_source and "с ошибкой: 1" in driver.page_source, "one failed at the top")

        # The device page's numbers are the report's rows.
        period = "serial=%s&from=%s&to=%s" % (args.serial, getattr(args, "from"), args.to)
        driver.get(base + "/device?kind=daily&" + period)
        page_rows = [r for r in cells(driver, "#report tr") if r and re.match(r"\d\d/\d\d/\d{4}", r[0])]
        with open(args.csv, encoding="utf-8") as f:
            report_rows = list(csv.reader(f))[1:]
        check(len(page_rows) == len(report_rows) and len(page_rows) > 0,
              "device page rows %d, report rows %d" % (len(page_rows), len(report_rows)))
        same = all(p[2:8] == [r[2], r[3], r[4], r[5], r[6], r[7] or p[7]] and p[0][:10].replace("/", "-") ==
                   "-".join(reversed(r[0][:10].split("-"))) for p, r in zip(page_rows, report_rows))
        check(same, "every V, Vс, P, Pб, K on the page equals the report's")
        points = wait(driver, lambda d: d.find_element(By.ID, "plot-volume").get_attribute("data-points"),
                      "the plot")
        check(points == str(len(page_rows)), "the plot has %s points, the page %d values" % (points, len(page_rows)))
        if args.screenshots:
            os.makedirs(args.screenshots, exist_ok=True)
            driver.save_screenshot(os.path.join(args.screenshots, "device-1366.png"))

        # The billing sheet's .xlsx reads back as the page shows it.
        driver.get(base + "/billing?month=" + args.month)
        cookie = "kvelmar_session=" + driver.get_cookie("kvelmar_session")["value"]
        table = cells(driver, "#billing tbody tr")
        data = fetch(base + "/billing.xlsx?month=" + args.month, cookie)
        path = os.path.join(args.dir, "billing.xlsx")
        with open(path, "wb") as f:
            f.write(data)
        sheet, frozen = xlsx_rows(path)
        check(frozen, "the billing sheet's headings are frozen")
        body = sheet[1:]
        check(len(body) == len(table) == 3, "billing rows: sheet %d, page %d" % (len(body), len(table)))
        equal = True
        missing = 0
        for page_row, sheet_row in zip(table, body):
            for i, text in enumerate(page_row[3:-1]):
                value = sheet_row.get(column_letters(3 + i))
                if text == "нет":
                    missing += 1
                    equal = equal and value == "нет"
                else:
                    equal = equal and isinstance(value, float) and abs(value - float(text)) < 1e-9
            total = sheet_row.get(column_letters(3 + len(page_row) - 4))
            equal = equal and abs(total - float(page_row[-1].split("\n")[0])) < 1e-9
        check(equal, "every day and total of the .xlsx equals the page's")
        check(missing > 0, "missing days are marked as missing, not zero")

        # Both sheets as LibreOffice shows them: the billing page's texts and the report's.
        office_billing, office_report = soffice_csv([path, args.xlsx], args.dir)
        office_body = office_billing[1:]
        shown = len(office_body) == len(table) == 3
        for page_row, office_row in zip(table, office_body):
            days = page_row[3:-1]
            shown = shown and office_row[3:3 + len(days)] == days
            shown = shown and office_row[3 + len(days)] == page_row[-1].split("\n")[0]
        check(shown, "LibreOffice shows the billing .xlsx's days and totals as the page" +
              ("" if shown else ": %s" % office_body))
        office_days = office_report[1:]
        same = len(office_days) == len(report_rows) > 0
        for office_row, report_row in zip(office_days, report_rows):
            date, clock = office_row[0].split(" ") if " " in office_row[0] else (office_row[0], "")
            same = same and "-".join(reversed(date.split("."))) + "T" + clock == report_row[0]
            same = same and office_row[1:8] == report_row[1:8] and office_row[-1] == report_row[-1]
        check(same, "LibreOffice shows the report's %d days of .xlsx as its CSV" % len(office_days) +
              ("" if same else ": %s" % office_days))

        if args.screenshots:
            for name, path in (("fleet", "/fleet"), ("billing", "/billing?month=" + args.month)):
                driver.get(base + path)
                driver.save_screenshot(os.path.join(args.screenshots, name + "-1366.png"))
                if name == "fleet":
                    # The right-hand columns (situations, clock) scrolled into view.
                    driver.execute_script("document.querySelectorAll('table').forEach(function (t) {"
                                          " t.parentElement.scrollLeft = t.scrollWidth; });")
                    driver.save_screenshot(os.path.join(args.screenshots, "fleet-right-1366.png"))
            driver.set_window_size(375, 812)
            for name, path in (("fleet", "/fleet"), ("billing", "/billing?month=" + args.month),
                               ("device", "/device?" + period)):
                driver.get(base + path)
                if name == "device":
                    wait(driver, lambda d: d.find_element(By.ID, "plot-volume").get_attribute("data-points"), "plot")
                driver.save_screenshot(os.path.join(args.screenshots, name + "-375.png"))

        # Signed out, then six wrong passwords: the sixth is slowed.
        driver.find_element(By.CSS_SELECTOR, "form.signout button").click()
        wait(driver, lambda d: d.current_url.endswith("/signin"), "sign-out")
        messages, times = [], []
        for attempt in range(7):
            times.append(time.monotonic())
            sign_in(driver, base, "wrong horse")
            found = driver.find_elements(By.ID, "signin-message")
            messages.append(found[0].text if found else "")
            # The wait after the fifth failure is 5 s: a machine slow enough to take longer
            # between two tries sees the next (10 s) wait on the seventh.
            if attempt == 5 and (messages[5].startswith("Слишком много") or times[5] - times[4] < 4.5):
                break
        check(all(m.startswith("Неверное") for m in messages[:5]), "five wrong passwords are refused")
        check(messages[-1].startswith("Слишком много"), "the sixth is slowed: " + messages[-1])
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=DEADLINE)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
