#include "devserver/dev_service.h"

#include "devserver/constant_time.h"
#include "devserver/http/multipart_parser.h"
#include "devserver/oauth2_sign_in_page.h"

#include "tamber_utils/json/ordered_json.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace parlo::devserver {

namespace {

constexpr int kPbkdf2Iterations = 100000;
constexpr int kMinPasswordLength = 8;
// Beyond these a text is refused rather than kept.
constexpr qsizetype kMaxNameLength = 256;
constexpr qsizetype kMaxEmailLength = 320;
constexpr qsizetype kMaxPasswordLength = 1024;
constexpr qsizetype kMaxFeedbackLength = 10'000;

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

QByteArray hashPassword(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPbkdf2Iterations, 32);
}

QString tokenHash(const QString& token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

HttpResponse jsonResponse(const tamber::JsonValue& value, int status = 200) {
    return HttpResponse::json(status, value.toJsonBytes());
}

std::optional<QJsonObject> jsonBody(const HttpRequest& request) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

bool looksLikeEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(email).hasMatch();
}

tamber::JsonObject userJson(const DevUser& user) {
    return {{QStringLiteral("id"), user.id},
            {QStringLiteral("email"), user.email},
            {QStringLiteral("emailVerified"), false},
            {QStringLiteral("name"), user.name},
            {QStringLiteral("createdAt"), user.createdAt.toIso8601()},
            {QStringLiteral("updatedAt"), user.updatedAt.toIso8601()}};
}

const FormPart* findPart(const QList<FormPart>& parts, const QString& name) {
    for (const FormPart& part : parts) {
        if (part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

HttpResponse badRequest(const QString& message) {
    return errorResponse(400, QStringLiteral("BAD_REQUEST"), message);
}

struct AccountProblem {
    int status;
    QString code;
    QString message;
};

// Why a new account with these details cannot be made, if it cannot.
std::optional<AccountProblem> newAccountProblem(const QString& name, const QString& email,
                                                const QString& password) {
    if (email.size() > kMaxEmailLength || !looksLikeEmail(email)) {
        return AccountProblem{400, QStringLiteral("INVALID_EMAIL"),
                              QStringLiteral("Invalid email")};
    }
    if (password.size() < kMinPasswordLength) {
        return AccountProblem{400, QStringLiteral("PASSWORD_TOO_SHORT"),
                              QStringLiteral("Password too short")};
    }
    if (password.size() > kMaxPasswordLength) {
        return AccountProblem{400, QStringLiteral("PASSWORD_TOO_LONG"),
                              QStringLiteral("Password too long")};
    }
    if (name.isEmpty()) {
        return AccountProblem{400, QStringLiteral("BAD_REQUEST"),
                              QStringLiteral("name must not be empty")};
    }
    if (name.size() > kMaxNameLength) {
        return AccountProblem{
            400, QStringLiteral("BAD_REQUEST"),
            QStringLiteral("name must have at most %1 characters").arg(kMaxNameLength)};
    }
    return std::nullopt;
}

HttpResponse unauthorized() {
    return errorResponse(401, QStringLiteral("UNAUTHORIZED"),
                         QStringLiteral("A valid session is required"));
}

HttpResponse methodNotAllowed(const QByteArray& allowed) {
    HttpResponse response = errorResponse(405, QStringLiteral("METHOD_NOT_ALLOWED"),
                                          QStringLiteral("Method not allowed"));
    response.headers.append({QByteArrayLiteral("Allow"), allowed});
    return response;
}

// The engine's answer to one upload; runs on the recognition thread.
HttpResponse transcriptionAnswer(TranscriptionEngine& engine, const TranscriptionInput& input) {
    try {
        const TranscriptionResult result = engine.transcribe(input);
        tamber::JsonObject answer{{QStringLiteral("model"), engine.modelName()},
                                  {QStringLiteral("generated_text"), result.text}};
        if (result.language) {
            answer.append({QStringLiteral("language"), *result.language});
        }
        return jsonResponse(answer);
    } catch (const TranscriptionRejected& rejected) {
        return errorResponse(rejected.status(), rejected.code(), rejected.message());
    } catch (const std::exception& failure) {
        qWarning().noquote() << "Transcription failed:" << failure.what();
        return errorResponse(500, QStringLiteral("TRANSCRIPTION_FAILED"),
                             QStringLiteral("The audio could not be transcribed"));
    }
}

}  // namespace

HttpResponse errorResponse(int status, const QString& code, const QString& message) {
    const tamber::JsonObject error{{QStringLiteral("code"), code},
                                   {QStringLiteral("message"), message}};
    return jsonResponse(tamber::JsonObject{{QStringLiteral("error"), error}}, status);
}

DevService::DevService(std::unique_ptr<TranscriptionEngine> engine) : engine_(std::move(engine)) {
    // One recogniser, one utterance at a time.
    recognition_.setMaxThreadCount(1);
}

// Each operation at exactly one path; a signed-in one gets its user from the bearer token.
struct DevService::Route {
    const char* path;
    const char* method;
    HttpResponse (DevService::*open)(const HttpRequest&);
    HttpResponse (DevService::*signedIn)(DevUser&, const HttpRequest&);
};

const DevService::Route* DevService::findRoute(const QString& path) {
    static const Route routes[] = {
        {"/auth/v1/user/sign-up-email", "POST", &DevService::signUp, nullptr},
        {"/auth/v1/user/sign-in-email", "POST", &DevService::signIn, nullptr},
        {"/auth/v1/user/refresh-session", "POST", &DevService::refreshSession, nullptr},
        {"/auth/v1/user/request-password-reset", "POST", &DevService::requestPasswordReset,
         nullptr},
        {"/auth/v1/user/get_user", "GET", nullptr, &DevService::getUser},
        {"/user/v1/get_user_settings", "GET", nullptr, &DevService::getUserSettings},
        {"/user/v1/update_user_settings", "POST", nullptr, &DevService::updateUserSettings},
        {"/main/v1/submit_feedback", "POST", nullptr, &DevService::submitFeedback},
        {"/main/v1/transcribe", "POST", nullptr, &DevService::transcribe},
        {"/main/v1/submit_for_training", "POST", nullptr, &DevService::submitForTraining},
    };
    for (const Route& route : routes) {
        if (path == QLatin1String(route.path)) {
            return &route;
        }
    }
    return nullptr;
}

HttpResponse DevService::handle(const HttpRequest& request) {
    if (recordRequests_) {
        requests_.append(request);
    }
    const QString& path = request.path;
    if (const Route* route = findRoute(path)) {
        if (request.method != route->method) {
            return methodNotAllowed(route->method);
        }
        if (route->open) {
            return (this->*route->open)(request);
        }
        DevUser* user = authenticate(request, false, nullptr);
        if (!user) {
            return unauthorized();
        }
        return (this->*route->signedIn)(*user, request);
    }
    // The one path with a part that varies: the provider.
    static const QLatin1String oauth2SignInPrefix("/auth/v1/oauth2/sign-in/");
    if (path.startsWith(oauth2SignInPrefix)) {
        const QString provider = path.mid(oauth2SignInPrefix.size());
        if (!provider.isEmpty() && !provider.contains(QLatin1Char('/'))) {
            if (request.method != "GET" && request.method != "POST") {
                return methodNotAllowed("GET, POST");
            }
            return oauth2SignIn(request, provider);
        }
    }
    // Like the auth service, which takes only POST below this path.
    if (path.startsWith(QLatin1String("/auth/v1/user/")) && request.method != "POST") {
        return methodNotAllowed("POST");
    }
    return errorResponse(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such operation"));
}

std::optional<HttpResponse> DevService::refuseBeforeBody(const HttpRequest& head) {
    const Route* route = findRoute(head.path);
    if (route && route->signedIn && head.method == route->method &&
        !authenticate(head, false, nullptr)) {
        // Kept like any request answered, without the body that never came.
        if (recordRequests_) {
            requests_.append(head);
        }
        return unauthorized();
    }
    return std::nullopt;
}

DevService::GrantedSession DevService::createSession(const DevUser& user) {
    DevSession session{
        newId(), user.id,
        tamber::rest::Instant::nowUtc().addMicros(sessionLifetimeSeconds_ * 1000000)};
    const QString token = QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    sessionsByTokenHash_.insert(tokenHash(token), session);
    store_.saveSession(tokenHash(token), session);
    return {session, token};
}

HttpResponse DevService::grantSession(const DevUser& user) {
    const GrantedSession granted = createSession(user);
    return jsonResponse(
        tamber::JsonObject{{QStringLiteral("session_id"), granted.session.id},
                           {QStringLiteral("token"), granted.token},
                           {QStringLiteral("expires_at"), granted.session.expiresAt.toIso8601()},
                           {QStringLiteral("user"), userJson(user)}});
}

DevUser& DevService::addUser(const QString& name, const QString& email, const QString& password) {
    DevUser user;
    user.id = newId();
    user.name = name;
    user.email = email;
    user.salt = randomBytes(16);
    user.passwordHash = hashPassword(password, user.salt);
    user.createdAt = tamber::rest::Instant::nowUtc();
    user.updatedAt = user.createdAt;
    store_.saveUser(user);
    return usersById_.insert(user.id, user).value();
}

HttpResponse DevService::signUp(const HttpRequest& request) {
    const auto body = jsonBody(request);
    if (!body || !body->value(QStringLiteral("name")).isString() ||
        !body->value(QStringLiteral("email")).isString() ||
        !body->value(QStringLiteral("password")).isString()) {
        return badRequest(QStringLiteral("name, email and password are required"));
    }
    const QString name = body->value(QStringLiteral("name")).toString().trimmed();
    const QString email = body->value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body->value(QStringLiteral("password")).toString();
    if (const auto problem = newAccountProblem(name, email, password)) {
        return errorResponse(problem->status, problem->code, problem->message);
    }
    if (userByEmail(email)) {
        return errorResponse(422, QStringLiteral("USER_ALREADY_EXISTS"),
                             QStringLiteral("User already exists"));
    }
    return grantSession(addUser(name, email, password));
}

HttpResponse DevService::signIn(const HttpRequest& request) {
    const auto body = jsonBody(request);
    if (!body || !body->value(QStringLiteral("email")).isString() ||
        !body->value(QStringLiteral("password")).isString()) {
        return badRequest(QStringLiteral("email and password are required"));
    }
    const auto user = userWithPassword(body->value(QStringLiteral("email")).toString(),
                                       body->value(QStringLiteral("password")).toString());
    if (!user) {
        return errorResponse(401, QStringLiteral("INVALID_EMAIL_OR_PASSWORD"),
                             QStringLiteral("Invalid email or password"));
    }
    return grantSession(*user);
}

std::optional<DevUser> DevService::userWithPassword(const QString& email,
                                                    const QString& password) const {
    const auto user = userByEmail(email);
    // Hash even for an unknown address so both failures take the same time.
    const QByteArray salt = user ? user->salt : QByteArray(16, '\0');
    const QByteArray hash = hashPassword(password, salt);
    if (!user || !constantTimeEquals(hash, user->passwordHash)) {
        return std::nullopt;
    }
    return user;
}

HttpResponse DevService::refreshSession(const HttpRequest& request) {
    QString token;
    if (!authenticate(request, true, &token)) {
        return errorResponse(401, QStringLiteral("INVALID_SESSION"),
                             QStringLiteral("No session for this token"));
    }
    DevSession& session = sessionsByTokenHash_[tokenHash(token)];
    // A token that leaked long ago must not come back to life.
    const auto renewableUntil = session.expiresAt.addMicros(renewalGraceSeconds_ * 1000000);
    if (renewableUntil.isBefore(tamber::rest::Instant::nowUtc())) {
        return errorResponse(401, QStringLiteral("SESSION_EXPIRED"),
                             QStringLiteral("The session expired too long ago; sign in again"));
    }
    session.expiresAt =
        tamber::rest::Instant::nowUtc().addMicros(sessionLifetimeSeconds_ * 1000000);
    store_.saveSession(tokenHash(token), session);
    return jsonResponse(
        tamber::JsonObject{{QStringLiteral("expires_at"), session.expiresAt.toIso8601()}});
}

HttpResponse DevService::requestPasswordReset(const HttpRequest& request) {
    const auto body = jsonBody(request);
    if (!body || !body->value(QStringLiteral("email")).isString()) {
        return badRequest(QStringLiteral("email is required"));
    }
    const QString email = body->value(QStringLiteral("email")).toString().trimmed().toLower();
    if (!looksLikeEmail(email)) {
        return errorResponse(400, QStringLiteral("INVALID_EMAIL"), QStringLiteral("Invalid email"));
    }
    // The same answer whether or not the address has an account.
    if (userByEmail(email)) {
        passwordResetRequests_.append(email);
    }
    return jsonResponse(tamber::JsonValue(true));
}

namespace {

HttpResponse htmlResponse(int status, const QByteArray& body) {
    HttpResponse response;
    response.status = status;
    response.headers.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8")});
    response.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")});
    response.body = body;
    return response;
}

HttpResponse redirectTo(const QUrl& url) {
    HttpResponse response = htmlResponse(302, QByteArrayLiteral("<p>Returning to the app.</p>"));
    response.headers.append({QByteArrayLiteral("Location"), url.toEncoded()});
    return response;
}

// An application/x-www-form-urlencoded body, where "+" stands for a space.
QUrlQuery formBody(const QByteArray& body) {
    QByteArray encoded = body;
    encoded.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(encoded));
}

}  // namespace

HttpResponse DevService::oauth2SignIn(const HttpRequest& request, const QString& provider) {
    const QUrlQuery query(QUrl::fromEncoded("http://localhost" + request.target));
    const QString callbackText =
        query.queryItemValue(QStringLiteral("callbackURL"), QUrl::FullyDecoded);
    const auto callback = loopbackCallback(callbackText);
    if (!callback) {
        return htmlResponse(
            400, renderPlainPage(QStringLiteral("Invalid callback address"),
                                 QStringLiteral("The callbackURL parameter must be an http address "
                                                "on 127.0.0.1 or [::1].")));
    }

    SignInPage page;
    page.provider = provider;
    page.formAction = QStringLiteral("/auth/v1/oauth2/sign-in/") +
                      QString::fromLatin1(QUrl::toPercentEncoding(provider)) +
                      QStringLiteral("?callbackURL=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(callbackText));
    // Each page its own token, also after a rejected form: the one posted is used up.
    const auto showPage = [&](int status) {
        page.formToken = signInFormTokens_.issue(page.formAction);
        return htmlResponse(status, renderSignInPage(page));
    };
    const auto signInAs = [&](const DevUser& user) {
        const GrantedSession granted = createSession(user);
        return redirectTo(callbackWith(
            *callback, {{QStringLiteral("session_id"), granted.session.id},
                        {QStringLiteral("token"), granted.token},
                        {QStringLiteral("expires_at"), granted.session.expiresAt.toIso8601()}}));
    };

    if (request.method == "GET") {
        return showPage(200);
    }
    const QUrlQuery form = formBody(request.body);
    const auto field = [&](const char* name) {
        return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    // A form another site posts cannot carry a token from this page.
    if (!signInFormTokens_.take(field("form_token"), page.formAction)) {
        page.message = QStringLiteral("This sign-in form has expired. Please try again.");
        return showPage(403);
    }
    if (form.hasQueryItem(QStringLiteral("cancel"))) {
        return redirectTo(
            callbackWith(*callback, {{QStringLiteral("error"), QStringLiteral("access_denied")}}));
    }
    page.email = field("email").trimmed().toLower();
    const QString password = field("password");
    if (form.hasQueryItem(QStringLiteral("signin"))) {
        const auto user = userWithPassword(page.email, password);
        if (!user) {
            page.message = QStringLiteral("Wrong e-mail address or password.");
            return showPage(401);
        }
        return signInAs(*user);
    }
    if (form.hasQueryItem(QStringLiteral("create"))) {
        page.name = field("name").trimmed();
        if (const auto problem = newAccountProblem(page.name, page.email, password)) {
            page.message = problem->message;
            return showPage(problem->status);
        }
        if (userByEmail(page.email)) {
            page.message = QStringLiteral(
                "An account with this e-mail address exists already; sign in with its "
                "password.");
            return showPage(422);
        }
        return signInAs(addUser(page.name, page.email, password));
    }
    page.message = QStringLiteral("Sign in, create an account or cancel.");
    return showPage(400);
}

DevUser* DevService::authenticate(const HttpRequest& request, bool allowExpired, QString* token) {
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer ")) {
        return nullptr;
    }
    const QString bearer = QString::fromUtf8(authorization.mid(7));
    const auto it = sessionsByTokenHash_.constFind(tokenHash(bearer));
    if (it == sessionsByTokenHash_.constEnd()) {
        return nullptr;
    }
    if (!allowExpired && it->expiresAt.isBefore(tamber::rest::Instant::nowUtc())) {
        return nullptr;
    }
    auto user = usersById_.find(it->userId);
    if (user == usersById_.end()) {
        return nullptr;
    }
    if (token) {
        *token = bearer;
    }
    return &user.value();
}

HttpResponse DevService::getUser(DevUser& user, const HttpRequest&) {
    return jsonResponse(tamber::JsonObject{{QStringLiteral("user"), userJson(user)}});
}

HttpResponse DevService::getUserSettings(DevUser& user, const HttpRequest&) {
    return jsonResponse(tamber::JsonObject{
        {QStringLiteral("use_recordings_for_training"), user.useRecordingsForTraining}});
}

HttpResponse DevService::updateUserSettings(DevUser& user, const HttpRequest& request) {
    const auto body = jsonBody(request);
    if (!body || !body->value(QStringLiteral("use_recordings_for_training")).isBool()) {
        return badRequest(QStringLiteral("use_recordings_for_training must be a boolean"));
    }
    user.useRecordingsForTraining =
        body->value(QStringLiteral("use_recordings_for_training")).toBool();
    user.updatedAt = tamber::rest::Instant::nowUtc();
    store_.saveUser(user);
    return jsonResponse(tamber::JsonObject{
        {QStringLiteral("success"), true},
        {QStringLiteral("use_recordings_for_training"), user.useRecordingsForTraining}});
}

HttpResponse DevService::submitFeedback(DevUser& user, const HttpRequest& request) {
    const auto body = jsonBody(request);
    static const QStringList categories{QStringLiteral("bug"), QStringLiteral("general"),
                                        QStringLiteral("featureRequest")};
    if (!body) {
        return badRequest(QStringLiteral("JSON object expected"));
    }
    const QJsonValue category = body->value(QStringLiteral("category"));
    const QJsonValue rating = body->value(QStringLiteral("rating"));
    const QJsonValue text = body->value(QStringLiteral("feedback"));
    const double ratingNumber = rating.toDouble(0);
    if (!category.isString() || !categories.contains(category.toString())) {
        return badRequest(QStringLiteral("category must be bug, general or featureRequest"));
    }
    if (!rating.isDouble() || ratingNumber != double(qint64(ratingNumber)) || ratingNumber < 1 ||
        ratingNumber > 5) {
        return badRequest(QStringLiteral("rating must be an integer from 1 to 5"));
    }
    if (!text.isString() || text.toString().size() > kMaxFeedbackLength) {
        return badRequest(QStringLiteral("feedback must be a text of at most %1 characters")
                              .arg(kMaxFeedbackLength));
    }
    DevFeedback entry{newId(),
                      user.id,
                      category.toString(),
                      qint64(ratingNumber),
                      text.toString(),
                      tamber::rest::Instant::nowUtc().toIso8601()};
    feedback_.append(entry);
    store_.addFeedback(entry);
    const tamber::JsonObject stored{{QStringLiteral("id"), entry.id},
                                    {QStringLiteral("category"), entry.category},
                                    {QStringLiteral("rating"), entry.rating},
                                    {QStringLiteral("feedback"), entry.feedback},
                                    {QStringLiteral("created_at"), entry.createdAt}};
    return jsonResponse(
        tamber::JsonObject{{QStringLiteral("success"), true},
                           {QStringLiteral("message"), QStringLiteral("Feedback submitted")},
                           {QStringLiteral("feedback"), stored}});
}

HttpResponse DevService::transcribe(DevUser&, const HttpRequest& request) {
    QString error;
    const auto parts = parseMultipartForm(request.header("Content-Type").value_or(QByteArray()),
                                          request.body, &error);
    if (!parts) {
        return badRequest(QStringLiteral("Invalid multipart body: ") + error);
    }
    const FormPart* postprocess = findPart(*parts, QStringLiteral("enable_postprocessing"));
    const FormPart* requestedAt = findPart(*parts, QStringLiteral("transcript_requested_at"));
    const FormPart* language = findPart(*parts, QStringLiteral("language"));
    const FormPart* file = findPart(*parts, QStringLiteral("file"));
    if (!postprocess || (postprocess->content != "true" && postprocess->content != "false")) {
        return badRequest(QStringLiteral("enable_postprocessing must be true or false"));
    }
    if (!requestedAt ||
        !tamber::rest::Instant::parseIso8601(QString::fromUtf8(requestedAt->content))) {
        return badRequest(QStringLiteral("transcript_requested_at must be an ISO 8601 date-time"));
    }
    if (!file || !file->fileName || !file->contentType || file->content.isEmpty()) {
        return badRequest(QStringLiteral("file must be a non-empty file part"));
    }
    if (!file->contentType->toLower().startsWith("audio/")) {
        return errorResponse(415, QStringLiteral("UNSUPPORTED_MEDIA_TYPE"),
                             QStringLiteral("file must be audio"));
    }
    if (file->content.size() > maxAudioBytes_) {
        return errorResponse(413, QStringLiteral("PAYLOAD_TOO_LARGE"),
                             QStringLiteral("file must be at most %1 bytes").arg(maxAudioBytes_));
    }
    TranscriptionInput input;
    input.audio = file->content;
    input.mediaType = *file->contentType;
    if (language) {
        input.language = QString::fromUtf8(language->content);
    }
    input.postprocess = postprocess->content == "true";
    // Answered when the engine is done; the server goes on with other requests meanwhile.
    TranscriptionEngine* engine = engine_.get();
    HttpResponse response;
    response.deferred = std::make_shared<QFuture<HttpResponse>>(QtConcurrent::run(
        &recognition_,
        [engine, input = std::move(input)] { return transcriptionAnswer(*engine, input); }));
    return response;
}

HttpResponse DevService::submitForTraining(DevUser& user, const HttpRequest& request) {
    QString error;
    const auto parts = parseMultipartForm(request.header("Content-Type").value_or(QByteArray()),
                                          request.body, &error);
    if (!parts) {
        return badRequest(QStringLiteral("Invalid multipart body: ") + error);
    }
    const FormPart* model = findPart(*parts, QStringLiteral("model"));
    const FormPart* generated = findPart(*parts, QStringLiteral("generated_text"));
    const FormPart* edited = findPart(*parts, QStringLiteral("user_edited_text"));
    const FormPart* requestedAt = findPart(*parts, QStringLiteral("transcript_requested_at"));
    const FormPart* file = findPart(*parts, QStringLiteral("file"));
    if (!model || !generated) {
        return badRequest(QStringLiteral("model and generated_text are required"));
    }
    if (!requestedAt ||
        !tamber::rest::Instant::parseIso8601(QString::fromUtf8(requestedAt->content))) {
        return badRequest(QStringLiteral("transcript_requested_at must be an ISO 8601 date-time"));
    }
    if (!file || !file->fileName || !file->contentType || file->content.isEmpty()) {
        return badRequest(QStringLiteral("file must be a non-empty file part"));
    }
    DevSubmission submission;
    submission.trainingId = newId();
    submission.userId = user.id;
    submission.model = QString::fromUtf8(model->content);
    submission.generatedText = QString::fromUtf8(generated->content);
    if (edited) {
        submission.userEditedText = QString::fromUtf8(edited->content);
    }
    submission.transcriptRequestedAt = QString::fromUtf8(requestedAt->content);
    submission.fileName = *file->fileName;
    submission.contentType = *file->contentType;
    submission.audio = file->content;
    submissions_.append(submission);
    store_.addSubmission(submission);
    return jsonResponse(tamber::JsonObject{{QStringLiteral("training_id"), submission.trainingId}});
}

std::optional<DevUser> DevService::userByEmail(const QString& email) const {
    const QString wanted = email.trimmed().toLower();
    for (const DevUser& user : usersById_) {
        if (user.email == wanted) {
            return user;
        }
    }
    return std::nullopt;
}

bool DevService::setSessionExpiry(const QString& token, const tamber::rest::Instant& expiresAt) {
    auto it = sessionsByTokenHash_.find(tokenHash(token));
    if (it == sessionsByTokenHash_.end()) {
        return false;
    }
    it->expiresAt = expiresAt;
    store_.saveSession(it.key(), *it);
    return true;
}

std::optional<DevSession> DevService::sessionByToken(const QString& token) const {
    const auto it = sessionsByTokenHash_.constFind(tokenHash(token));
    if (it == sessionsByTokenHash_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

bool DevService::openDatabase(const QString& path, QString* error) {
    const std::optional<DevStore::Contents> contents = store_.open(path, error);
    if (!contents) {
        return false;
    }
    for (const DevUser& user : contents->users) {
        usersById_.insert(user.id, user);
    }
    sessionsByTokenHash_.insert(contents->sessionsByTokenHash);
    submissions_ += contents->submissions;
    feedback_ += contents->feedback;
    return true;
}

}  // namespace parlo::devserver
